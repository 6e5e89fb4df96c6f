// Cards read from pictures: the time of one card picture at 300 dpi (the picture decoded from PNG, and
// read), and a sweep over many cards of the scanner model under random conditions that counts the holes
// read wrong with certainty (the figure that must stay 0) and the doubts.
#include "card_scan.h"
#include "card_scan_model.h"

#include <opencv2/imgcodecs.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

// Fixed conditions shared by the two single-card timings: 300 dpi, a 1.5 degree tilt, noise 4, and
// printed and pencil marks.
scanmodel::Scanner printedAt300() {
    scanmodel::Scanner s;
    s.dpi = 300;
    s.angle = 1.5;
    s.printed = true;
    s.pencil = true;
    s.noise = 4;
    return s;
}

void BM_CardPicture300dpi(benchmark::State& state) {
    std::mt19937 rng(1);
    // The card is drawn once from a fixed seed, so only scanCards is inside the timed loop.
    const cv::Mat picture = scanmodel::drawCard(scanmodel::randomCard(rng), printedAt300());
    for (auto _ : state)
        benchmark::DoNotOptimize(card::scanCards(picture));
    state.counters["pixels"] = double(picture.total());
}
BENCHMARK(BM_CardPicture300dpi)->Unit(benchmark::kMillisecond);

void BM_CardPng300dpi(benchmark::State& state) {
    std::mt19937 rng(2);
    std::vector<uchar> png;
    // The picture is encoded once, and each round times the PNG decode to grayscale and the scan
    // together.
    cv::imencode(".png", scanmodel::drawCard(scanmodel::randomCard(rng), printedAt300()), png);
    for (auto _ : state) {
        const cv::Mat picture = cv::imdecode(png, cv::IMREAD_GRAYSCALE);
        benchmark::DoNotOptimize(card::scanCards(picture));
    }
}
BENCHMARK(BM_CardPng300dpi)->Unit(benchmark::kMillisecond);

// Random conditions within what the scan promises: 100-600 dpi, any quarter turn, either face, a few
// degrees, blur, noise, compression, backgrounds and stocks that differ, print and pencil.
void BM_CardSweep(benchmark::State& state) {
    const int cards = int(state.range(0));
    // The fixed seed makes the sweep draw the same conditions on every run.
    std::mt19937 rng(36);
    std::uniform_real_distribution<double> u(0, 1);
    double wrong = 0, doubts = 0, doubtful = 0, missed = 0;
    for (auto _ : state) {
        for (int i = 0; i < cards; ++i) {
            scanmodel::Scanner s;
            s.seed = unsigned(i + 1);
            // The product of two uniforms leans toward low resolutions within 100 to 600 dpi: u
            // values of 0.5 and 0.5 give 225 dpi.
            s.dpi = 100 + 500 * u(rng) * u(rng);
            s.angle = -4 + 8 * u(rng);
            s.quarterTurns = int(4 * u(rng));
            s.faceDown = u(rng) < 0.3;
            // Half the cards get blur scaled by dpi / 150, up to 1.2 at 150 dpi and up to 2.4 at
            // 300 dpi.
            s.blur = u(rng) < 0.5 ? 1.2 * u(rng) * s.dpi / 150 : 0;
            s.noise = 12 * u(rng);
            s.jpegQuality = u(rng) < 0.5 ? 40 + int(55 * u(rng)) : 0;
            // The background is dark (0 to 59) four times in five, otherwise light (235 to 254).
            // The stock then takes the other side: 150 to 189 on a light background, 190 to 249 on
            // a dark one.
            s.background = u(rng) < 0.8 ? int(60 * u(rng)) : 235 + int(20 * u(rng));
            s.stock = s.background > 200 ? 150 + int(40 * u(rng)) : 190 + int(60 * u(rng));
            s.printed = u(rng) < 0.5;
            s.pencil = u(rng) < 0.5;
            card::Card truth = scanmodel::randomCard(rng);
            // Three cards in ten get one cover at column 1 to 79 and row 0 to 11. With chad the
            // hole is set in the truth, otherwise it is cleared, and the cover also records a
            // value from 0.2 to 0.8.
            if (u(rng) < 0.3) {
                const int col = 1 + int(79 * u(rng)), row = int(12 * u(rng));
                const bool chad = u(rng) < 0.5;
                if (chad)
                    truth[std::size_t(col - 1)] |= scanmodel::bitOf(row);
                else
                    truth[std::size_t(col - 1)] &= quint16(~scanmodel::bitOf(row));
                s.covers.push_back({col, row, 0.2 + 0.6 * u(rng), chad});
            }
            const card::ImageScan scan = card::scanCards(scanmodel::drawCard(truth, s));
            // A picture not read as exactly one card counts as not found and is left out of the
            // hole counts.
            if (scan.cards.size() != 1) {
                ++missed;
                continue;
            }
            const card::ScannedCard& c = scan.cards.first();
            int here = 0;
            for (std::size_t col = 0; col < 80; ++col) {
                // Only holes not marked as doubts are checked: a reading of 0x801 against a drawn
                // 0x800 with doubt 0x001 leaves no bad hole.
                const quint16 certain = quint16(~c.doubt[col] & card::kPatternMask);
                const int bad = __builtin_popcount((c.columns[col] ^ truth[col]) & certain);
                if (bad > 0)
                    std::fprintf(
                        stderr,
                        "card %d column %zu: read %03x, drawn %03x (%.0f dpi, %.1f deg, %d turns, %s, "
                        "blur %.2f, noise %.1f, jpeg %d, background %d, stock %d%s%s%s)\n",
                        i + 1, col + 1, unsigned(c.columns[col]), unsigned(truth[col]), s.dpi, s.angle,
                        s.quarterTurns, s.faceDown ? "face down" : "face up", s.blur, s.noise, s.jpegQuality,
                        s.background, s.stock, s.printed ? ", printed" : "", s.pencil ? ", pencil" : "",
                        s.covers.empty() ? "" : ", covered");
                wrong += bad;
                here += __builtin_popcount(c.doubt[col]);
            }
            doubts += here;
            if (here > 2)
                std::fprintf(
                    stderr,
                    "card %d: %d doubts (%.0f dpi, %.1f deg, %d turns, blur %.2f, noise %.1f, jpeg %d, "
                    "background %d, stock %d%s%s%s)\n",
                    i + 1, here, s.dpi, s.angle, s.quarterTurns, s.blur, s.noise, s.jpegQuality, s.background,
                    s.stock, s.printed ? ", printed" : "", s.pencil ? ", pencil" : "",
                    s.covers.empty() ? "" : ", covered");
            // A card is counted as in doubt if any column has a doubt or c.oriented is false.
            if (here > 0 || !c.oriented) ++doubtful;
        }
    }
    // The counters add up over all rounds, and with Iterations(1) they hold one pass over the
    // cards.
    state.counters["cards"] = cards;
    state.counters["wrong_holes"] = wrong;
    state.counters["doubts"] = doubts;
    state.counters["cards_in_doubt"] = doubtful;
    state.counters["not_found"] = missed;
}
// Two sweeps, of 1000 and of 200 cards, each run once.
BENCHMARK(BM_CardSweep)->Arg(1000)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
