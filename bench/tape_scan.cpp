// Tape read from pictures: the time of one metre of tape pictured at 300 dpi, and a sweep over many frames
// of the scanner model under random conditions that counts the holes read wrong with certainty (the figure
// that must stay 0) and the doubts.
#include "tape_scan.h"
#include "tape_scan_model.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

// Each frame is a uniform value from 0 to 2^channels − 1, one byte per frame, so a 5-channel tape
// holds only 0..31 and an 8-channel one can hold any byte; the caller's generator advances once
// per frame.
QByteArray randomTape(std::mt19937& rng, int frames, int channels) {
    QByteArray t;
    std::uniform_int_distribution<int> v(0, (1 << channels) - 1);
    for (int i = 0; i < frames; ++i)
        t.append(char(v(rng)));
    return t;
}

void BM_TapeMetre300dpi(benchmark::State& state) {
    std::mt19937 rng(1);
    tapemodel::Scanner s;
    s.dpi = 300;
    s.angle = 0.5;
    s.noise = 4;
    // At ten frames to the inch, 394 frames make about one metre. The picture is drawn once,
    // outside the timed loop, so only scanTape is measured.
    const cv::Mat picture = tapemodel::drawTape(randomTape(rng, 394, 8), s); // 39.4 in of frames
    for (auto _ : state)
        benchmark::DoNotOptimize(tape::scanTape(picture, {}));
    state.counters["pixels"] = double(picture.total());
}
BENCHMARK(BM_TapeMetre300dpi)->Unit(benchmark::kMillisecond);

void BM_TapeSweep(benchmark::State& state) {
    const int pictures = int(state.range(0));
    // A fixed seed and a fresh generator per run give the same pictures on every run, so the
    // 20-picture run draws exactly the first 20 pictures of the 100-picture one. Adding, removing
    // or reordering any u(rng) draw below changes every later picture.
    std::mt19937 rng(36);
    std::uniform_real_distribution<double> u(0, 1);
    double wrong = 0, doubts = 0, frames = 0, missed = 0;
    for (auto _ : state) {
        for (int i = 0; i < pictures; ++i) {
            tapemodel::Scanner s;
            s.seed = unsigned(i + 1);
            s.channels = u(rng) < 0.3 ? 5 : 8;
            s.dpi = 100 + 300 * u(rng);
            s.angle = -5 + 10 * u(rng);
            s.flipped = u(rng) < 0.5;
            s.curl = 0.03 * u(rng);
            s.light = 0.3 * u(rng);
            // When there is blur, it grows with resolution: at 300 dpi it ranges up to 2.0, and at
            // 150 dpi up to 1.0.
            s.blur = u(rng) < 0.5 ? 1.0 * u(rng) * s.dpi / 150 : 0;
            s.noise = 10 * u(rng);
            s.jpegQuality = u(rng) < 0.5 ? 50 + int(45 * u(rng)) : 0;
            s.background = u(rng) < 0.8 ? int(50 * u(rng)) : 240;
            // A light background (240) gets a stock of 160, and a dark one gets a stock from 180
            // to 249.
            s.stock = s.background > 200 ? 160 : 180 + int(70 * u(rng));
            const QByteArray truth = randomTape(rng, 100, s.channels);
            if (u(rng) < 0.3)
                s.chads.push_back({int(100 * u(rng)), 1 + int(s.channels * u(rng)), 0.2 + 0.6 * u(rng)});
            const tape::ScannedTape t = tape::scanTape(tapemodel::drawTape(truth, s), {});
            // A picture that is not found, or is read with another frame count, is only counted as
            // missed. Its frames are not compared and are not added to frames.
            if (!t.found || t.frames.size() != truth.size()) {
                ++missed;
                std::fprintf(
                    stderr,
                    "picture %d: %lld frames found of %lld (%d channels, %.0f dpi, %.1f deg, curl %.3f, "
                    "light %.2f, blur %.2f, noise %.1f, jpeg %d, background %d, stock %d)\n",
                    i + 1, static_cast<long long>(t.frames.size()), static_cast<long long>(truth.size()),
                    s.channels, s.dpi, s.angle, s.curl, s.light, s.blur, s.noise, s.jpegQuality, s.background,
                    s.stock);
                continue;
            }
            frames += double(truth.size());
            if (!t.doubts.isEmpty())
                std::fprintf(
                    stderr,
                    "picture %d: %lld doubts (%d channels, %.0f dpi, %.1f deg, curl %.3f, light %.2f, blur "
                    "%.2f, noise %.1f, jpeg %d, background %d, stock %d%s)\n",
                    i + 1, static_cast<long long>(t.doubts.size()), s.channels, s.dpi, s.angle, s.curl,
                    s.light, s.blur, s.noise, s.jpegQuality, s.background, s.stock,
                    s.chads.empty() ? "" : ", chad");
            for (qsizetype f = 0; f < truth.size(); ++f) {
                // Only bits that differ and are not flagged as doubtful count. For drawn 0x11 and
                // read 0x13, a doubt of 0x00 gives 1 wrong hole and a doubt of 0x02 gives none.
                const int bad =
                    __builtin_popcount((quint8(t.frames[f]) ^ quint8(truth[f])) & ~quint8(t.doubt[f]) & 0xFF);
                if (bad > 0)
                    std::fprintf(stderr,
                                 "picture %d frame %lld: read %02x, drawn %02x (%d channels, %.0f dpi)\n",
                                 i + 1, static_cast<long long>(f + 1), unsigned(quint8(t.frames[f])),
                                 unsigned(quint8(truth[f])), s.channels, s.dpi);
                wrong += bad;
                doubts += __builtin_popcount(quint8(t.doubt[f]));
            }
        }
    }
    // With Iterations(1), each counter is the total of a single pass over the pictures.
    state.counters["frames"] = frames;
    state.counters["wrong_holes"] = wrong;
    state.counters["doubts"] = doubts;
    state.counters["pictures_not_read"] = missed;
}
BENCHMARK(BM_TapeSweep)->Arg(100)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
