// Exchanges through the device libraries over the simulated bus: how fast an unpaced simulated reader
// runs (--sim-rate 0), and how closely a paced one keeps its set rate.
#include "m600.h"
#include "tarvel.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_TapeBinaryExchange(benchmark::State& state) {
    usbbackend::useSimulator();
    usbsim::resetBus();
    vendrID = 0x2a2a;
    lectrID = 0xf00d;
    // The board is plugged in under the ids just set, and its 1,048,576 frames are all 0x55.
    auto& board = usbsim::plugTapeBoard(vendrID, lectrID, QByteArray(1 << 20, '\x55'));
    tarvel_initialize();
    tarvel_handle_t* h = nullptr;
    if (tarvel_open(&h) != TARVEL_ERROR_SUCCESS) {
        state.SkipWithError("open failed");
        return;
    }
    tarvel_cmd_t cmd = {};
    int64_t frames = 0;
    for (auto _ : state) {
        cmd[0] = 0;
        cmd[1] = 16;
        cmd[2] = 1;
        // cmd[0] stays 0 and cmd[2] stays 1. cmd[1] is set back to 16 on each pass because the
        // exchange overwrites it.
        if (send_recv_cmd_or_reopen(h, cmd) != TARVEL_ERROR_SUCCESS) {
            state.SkipWithError("exchange failed");
            break;
        }
        // After the exchange, cmd[1] holds the number of frames returned. When it is 0, the board
        // goes back to position 0 so later iterations still get frames.
        frames += cmd[1];
        if (cmd[1] == 0) board.setPosition(0);
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    tarvel_close(h);
}
BENCHMARK(BM_TapeBinaryExchange);

void BM_CardReadPass(benchmark::State& state) {
    usbbackend::useSimulator();
    usbsim::resetBus();
    // A thousand default cards; each iteration reads one.
    QList<usbsim::Card> deck(1000, usbsim::Card{});
    auto& board = usbsim::plugCardBoard(deck);
    m600_Init();
    if (m600_open() != 0) {
        state.SkipWithError("open failed");
        return;
    }
    uint16_t dest[80];
    for (auto _ : state) {
        uint16_t word = 0;
        int columns = 0;
        m600_read_card_into(dest, &word, &columns);
        // On a read of other than 80 columns, the thousand cards are added again with the timer
        // paused. That iteration still counts toward cards/s.
        if (columns != 80) {
            state.PauseTiming();
            board.addCards(deck);
            state.ResumeTiming();
        }
    }
    state.counters["cards/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    m600_close();
}
BENCHMARK(BM_CardReadPass);

// One frame per exchange (character reading) from a board paced at `range(0)` frames per second; the
// achieved rate is reported as "frames/s".
void BM_TapePacedCharacterReading(benchmark::State& state) {
    const double fps = double(state.range(0));
    usbbackend::useSimulator();
    usbsim::resetBus();
    vendrID = 0x2a2a;
    lectrID = 0xf00d;
    // The tape's 65,536 frames are more than the 2,000 that the Arg(1000) run uses over its two
    // iterations.
    usbsim::plugTapeBoard(vendrID, lectrID, QByteArray(1 << 16, '\x55'), fps);
    tarvel_initialize();
    tarvel_handle_t* h = nullptr;
    if (tarvel_open(&h) != TARVEL_ERROR_SUCCESS) {
        state.SkipWithError("open failed");
        return;
    }
    const int frames = int(fps); // about one second of tape
    double seconds = 0;
    for (auto _ : state) {
        // The steady clock times only the exchanges of one iteration, about one second when the
        // board keeps its pace.
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            tarvel_cmd_t cmd = {0, 1, 1};
            send_recv_cmd_or_reopen(h, cmd);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // This is frames over measured seconds: at Arg(300), 600 frames in 2.0 s gives 300, the set
    // rate, while 2.4 s would give 250.
    state.counters["frames/s"] = double(frames) * double(state.iterations()) / seconds;
    tarvel_close(h);
}
BENCHMARK(BM_TapePacedCharacterReading)->Arg(300)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
