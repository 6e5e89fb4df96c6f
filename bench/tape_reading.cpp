// Tape readings from the simulated board at full speed to the console: the whole path a frame takes in the
// program (exchange, leader and stop tests, ordered hand-off, main-thread relay, decoding into the view),
// in binary and in character reading; and the same reading into a plain recorder, to tell the reading's
// own cost from the console's.
#include "AppDelegate.h"
#include "Console.h"
#include "bare_tape_window.h"
#include "bench_support.h"
#include "main_thread.h"
#include "notification_center.h"
#include "operation_queue.h"
#include "tarvelqe1.h"
#include "uihost.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace {

using benchsupport::kTapeProduct;
using benchsupport::kTapeVendor;
using benchsupport::tapeOf;

// Times the whole controller path for a tape. Each round plugs a fresh simulated board holding the
// tape and builds a window, console and AppDelegate. Only a_lire and the event pumping until the
// controller and its queue are idle are timed.
void readThroughTheController(benchmark::State& state, bool binary) {
    const int frames = int(state.range(0));
    const QByteArray tape = tapeOf(frames);
    tvgui::RecordingUiHost host;
    tvgui::UiHost::setInstance(&host);
    usbbackend::useSimulator();
    for (auto _ : state) {
        state.PauseTiming();
        usbsim::resetBus();
        usbsim::plugTapeBoard(kTapeVendor, kTapeProduct, tape, 0);
        auto window = testsupport::makeBareTapeWindow();
        tape::Console console;
        window->outlets.o_consol = &console;
        AppDelegate app(window->outlets);
        app.setTerminateHandler([] {});
        app.awakeFromNib();
        app.applicationDidFinishLaunching();
        app.timer()->stop();
        // r_hexa is checked for the binary variant only.
        window->outlets.r_hexa->setChecked(binary);
        window->outlets.o_combien->button(1)->setChecked(true); // no stop codes: the whole text is read
        window->outlets.o_b00->setChecked(true);
        // The text 20 matches the 20 zero frames tapeOf appends after the text.
        window->outlets.o_C00->setText(QStringLiteral("20"));
        state.ResumeTiming();

        app.a_lire();
        // Events are pumped in 5 ms slices until enCours is false and the queue is idle. Unlike
        // the card benchmark, this wait has no time limit.
        while (app.enCours() || !app.queue()->isIdle())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        state.PauseTiming();
        // The console's raw capture must hold every frame from tapeOf, leader zeros included, or
        // the run is marked errored.
        if (console.core().brut().size() != tape.size()) state.SkipWithError("the capture is incomplete");
        state.ResumeTiming();
    }
    tvgui::UiHost::setInstance(nullptr);
    state.SetItemsProcessed(state.iterations() * tape.size());
    // Frames per second over the timed part, from the total frames of all rounds.
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()) * tape.size(), benchmark::Counter::kIsRate);
}

void BM_ControllerToConsole_Binary(benchmark::State& state) {
    readThroughTheController(state, true);
}
void BM_ControllerToConsole_Character(benchmark::State& state) {
    readThroughTheController(state, false);
}

// The reading alone: batches go to a recorder on the hand-off threads.
void readingOnly(benchmark::State& state, bool binary) {
    // Reading alone: the tarvelqe1 and tarvelqe2 operations run on a four-slot queue with no
    // window. An observer sums the bytes of each notification's donet entry.
    const int frames = int(state.range(0));
    const QByteArray tape = tapeOf(frames);
    usbbackend::useSimulator();
    // The board identity goes into vendrID and lectrID before tarvel_initialize is called.
    vendrID = kTapeVendor;
    lectrID = kTapeProduct;
    tarvel_initialize();
    qint64 received = 0;
    std::atomic<bool> ended{false};
    const int token = tvcore::NotificationCenter::defaultCenter().addObserver(
        tarvelnotif::name, [&](const tvcore::Notification& n) {
            received += n.userInfo.value(tarvelnotif::donet).toByteArray().size();
            // A nonzero module entry marks the end of the reading.
            if (n.userInfo.value(tarvelnotif::module).toLongLong() != 0) ended.store(true);
        });
    const quint8 none[24] = {};
    for (auto _ : state) {
        state.PauseTiming();
        usbsim::resetBus();
        usbsim::plugTapeBoard(kTapeVendor, kTapeProduct, tape, 0);
        tarvel_handle_t* h = nullptr;
        tarvel_open(&h);
        // The opened handle is published in the global handle and taken back with exchange before
        // tarvel_close.
        handle.store(h);
        stop.store(false);
        received = 0;
        ended.store(false);
        tvcore::OperationQueue queue;
        queue.setMaxConcurrentOperationCount(4);
        state.ResumeTiming();

        queue.addOperation(
            tarvelqe1::initialise(none, 0, 20, 1, binary, 0x7F, &tarvelqe2::initialise, &queue));
        queue.waitUntilAllOperationsAreFinished();

        state.PauseTiming();
        // The run is marked errored unless the end was seen and the byte total equals the tape's
        // size, leader included.
        if (!ended.load() || received != tape.size()) state.SkipWithError("the reading is incomplete");
        tarvel_close(handle.exchange(nullptr));
        state.ResumeTiming();
    }
    // The observer refers to received and ended by reference, so it is removed after the loop.
    tvcore::NotificationCenter::defaultCenter().removeObserver(token);
    state.SetItemsProcessed(state.iterations() * tape.size());
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()) * tape.size(), benchmark::Counter::kIsRate);
}

void BM_ReadingOnly_Binary(benchmark::State& state) {
    readingOnly(state, true);
}
void BM_ReadingOnly_Character(benchmark::State& state) {
    readingOnly(state, false);
}

} // namespace

// Each variant reads 100000 text frames plus the 20-frame leader, timed in wall-clock time.
BENCHMARK(BM_ControllerToConsole_Binary)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ControllerToConsole_Character)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadingOnly_Binary)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadingOnly_Character)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, QStringLiteral("tarvel"), QStringLiteral("Localisable"));
}
