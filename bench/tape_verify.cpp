// verify of a 16 MB capture: a PDP-8 BIN tape (one long segment), a PDP-11 absolute-loader tape of 256-byte
// blocks, and random frames, where no format fits and every checker runs to the end before saying so.
#include "tape_format.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// 16 << 20 is 16,777,216 bytes. Each generator fills to a margin below this size, then adds its
// closing bytes.
constexpr qint64 kSize = qint64(16) << 20;

QByteArray binTape() {
    QRandomGenerator g(1);
    QByteArray t = QByteArray(100, char(0x80));
    t += char(0x40 | 02);
    t += char(0);
    // The running sum starts with the two header frames, 0x42 and 0, already added. The data
    // frames that follow are 0..63.
    unsigned sum = 0x42;
    while (t.size() < kSize - 200) {
        const char f = char(g.bounded(64));
        t += f;
        sum += quint8(f);
    }
    // A zero frame makes the count even without changing the sum.
    if (t.size() % 2) {
        t += char(0);
    }
    // The sum goes out as two 6-bit frames, high half first: a sum of 4660 gives 8, then 52.
    t += char((sum >> 6) & 077);
    t += char(sum & 077);
    return t + QByteArray(100, char(0x80));
}

QByteArray absTape() {
    QRandomGenerator g(2);
    QByteArray t(100, 0);
    quint16 address = 0;
    while (t.size() < kSize - 400) {
        QByteArray b;
        b += char(1);
        b += char(0);
        // The count 262 is the six header bytes plus 256 data bytes, written low byte first.
        b += char(262 & 0xFF);
        b += char(262 >> 8);
        b += char(address & 0xFF);
        b += char(address >> 8);
        for (int i = 0; i < 256; ++i)
            b += char(g.bounded(256));
        unsigned sum = 0;
        for (char c : b)
            sum += quint8(c);
        // The last byte makes the block's bytes sum to 0 modulo 256: a sum of 8 gives 248, and a
        // sum of 0 gives 0.
        b += char((256 - (sum & 0xFF)) & 0xFF);
        t += b + QByteArray(2, 0);
        address = quint16(address + 256);
    }
    const char end[] = {1, 0, 6, 0, 0, 1};
    QByteArray e(end, 6);
    unsigned sum = 0;
    for (char c : e)
        sum += quint8(c);
    e += char((256 - (sum & 0xFF)) & 0xFF);
    return t + e + QByteArray(100, 0);
}

QByteArray randomTape() {
    QRandomGenerator g(3);
    QByteArray t(kSize, Qt::Uninitialized);
    for (qint64 i = 0; i < kSize; ++i)
        t[i] = char(g.bounded(256));
    return t;
}

// The tape is built before the loop, in the callers' static locals, so only checkFormat is timed.
// Any verdict other than the expected one stops the run with an error.
void run(benchmark::State& state, const QByteArray& t, bool ok) {
    for (auto _ : state) {
        const tape::FormatReport r = tape::checkFormat(t, QStringLiteral("auto"));
        if (r.ok != ok) state.SkipWithError("unexpected verdict");
        benchmark::DoNotOptimize(r.problemCount);
    }
    state.SetBytesProcessed(state.iterations() * t.size());
}

void BM_VerifyBin16MB(benchmark::State& state) {
    static const QByteArray t = binTape();
    run(state, t, true);
}
BENCHMARK(BM_VerifyBin16MB)->Unit(benchmark::kMillisecond);

void BM_VerifyAbs16MB(benchmark::State& state) {
    static const QByteArray t = absTape();
    run(state, t, true);
}
BENCHMARK(BM_VerifyAbs16MB)->Unit(benchmark::kMillisecond);

void BM_VerifyRandom16MB(benchmark::State& state) {
    static const QByteArray t = randomTape();
    run(state, t, false);
}
BENCHMARK(BM_VerifyRandom16MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
