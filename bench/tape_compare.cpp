// Comparing and merging long tapes: a million frames with a few reader faults (the usual case), and two
// unrelated tapes (the worst case, where the alignment splits its work to stay bounded). The counter
// "peak_MB" is the process's peak resident size after the run, to be read against the inputs' own size.
#include "compare.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

QByteArray body(qint64 n, quint32 seed) {
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char(1 + g.bounded(255));
    return b;
}

QByteArray damaged(QByteArray t, quint32 seed, int faults) {
    QRandomGenerator g(seed);
    for (int i = 0; i < faults; ++i) {
        const qint64 at = g.bounded(qint64(t.size() - 2));
        switch (i % 3) {
        case 0:
            t.remove(at, 1);
            break;
        case 1:
            t.insert(at, t.mid(at, 1));
            break;
        default:
            t[at] = char(quint8(t[at]) ^ 0x08);
            break;
        }
    }
    return t;
}

double peakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_CompareMillionFewFaults(benchmark::State& state) {
    const QByteArray a = body(1000000, 1);
    const QByteArray b = damaged(a, 2, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tape::compareTapes(a, b).hunks.size());
    state.counters["peak_MB"] = peakMB();
}
BENCHMARK(BM_CompareMillionFewFaults)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CompareUnrelated(benchmark::State& state) {
    const QByteArray a = body(state.range(0), 3);
    const QByteArray b = body(state.range(0), 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(tape::compareTapes(a, b).hunks.size());
    state.counters["peak_MB"] = peakMB();
}
BENCHMARK(BM_CompareUnrelated)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MergeThreeMillionFrameReads(benchmark::State& state) {
    const QByteArray t = body(1000000, 5);
    const QList<QByteArray> reads{damaged(t, 6, 30), damaged(t, 7, 30), damaged(t, 8, 30)};
    for (auto _ : state)
        benchmark::DoNotOptimize(tape::mergeTapes(reads).image.size());
    state.counters["peak_MB"] = peakMB();
}
BENCHMARK(BM_MergeThreeMillionFrameReads)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
