// Tape readings from the simulated board at full speed to the console: the whole path a frame takes in the
// program (exchange, leader and stop tests, ordered hand-off, main-thread relay, decoding into the view),
// in binary and in character reading; and the same reading into a plain recorder, to tell the reading's
// own cost from the console's.
#include "AppDelegate.h"
#include "Console.h"
#include "bundle.h"
#include "defaults.h"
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
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr quint16 kVendor = 0x2a2a;
constexpr quint16 kProduct = 0xf00d;

// Text in 64-character lines, then a blank leader of 20 frames that ends the reading.
QByteArray tapeOf(int frames) {
    QByteArray t;
    t.reserve(frames + 20);
    for (int i = 0; i < frames; ++i)
        t.append((i % 64 == 63) ? '\n' : char('A' + i % 26));
    t.append(QByteArray(20, '\0'));
    return t;
}

void readThroughTheController(benchmark::State& state, bool binary) {
    const int frames = int(state.range(0));
    const QByteArray tape = tapeOf(frames);
    tvgui::RecordingUiHost host;
    tvgui::UiHost::setInstance(&host);
    usbbackend::useSimulator();
    for (auto _ : state) {
        state.PauseTiming();
        usbsim::resetBus();
        usbsim::plugTapeBoard(kVendor, kProduct, tape, 0);
        auto window = makeBareTapeWindow();
        tape::Console console;
        window->outlets.o_consol = &console;
        AppDelegate app(window->outlets);
        app.setTerminateHandler([] {});
        app.awakeFromNib();
        app.applicationDidFinishLaunching();
        app.timer()->stop();
        window->outlets.r_hexa->setChecked(binary);
        window->outlets.o_combien->button(1)->setChecked(true); // no stop codes: the whole text is read
        window->outlets.o_b00->setChecked(true);
        window->outlets.o_C00->setText(QStringLiteral("20"));
        state.ResumeTiming();

        app.a_lire();
        while (app.enCours() || !app.queue()->isIdle())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        state.PauseTiming();
        if (console.core().brut().size() != tape.size()) state.SkipWithError("the capture is incomplete");
        state.ResumeTiming();
    }
    tvgui::UiHost::setInstance(nullptr);
    state.SetItemsProcessed(state.iterations() * tape.size());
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
    const int frames = int(state.range(0));
    const QByteArray tape = tapeOf(frames);
    usbbackend::useSimulator();
    vendrID = kVendor;
    lectrID = kProduct;
    tarvel_initialize();
    qint64 received = 0;
    std::atomic<bool> ended{false};
    const int token = tvcore::NotificationCenter::defaultCenter().addObserver(
        tarvelnotif::name, [&](const tvcore::Notification& n) {
            received += n.userInfo.value(tarvelnotif::donet).toByteArray().size();
            if (n.userInfo.value(tarvelnotif::module).toLongLong() != 0) ended.store(true);
        });
    const quint8 none[24] = {};
    for (auto _ : state) {
        state.PauseTiming();
        usbsim::resetBus();
        usbsim::plugTapeBoard(kVendor, kProduct, tape, 0);
        tarvel_handle_t* h = nullptr;
        tarvel_open(&h);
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
        if (!ended.load() || received != tape.size()) state.SkipWithError("the reading is incomplete");
        tarvel_close(handle.exchange(nullptr));
        state.ResumeTiming();
    }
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

BENCHMARK(BM_ControllerToConsole_Binary)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ControllerToConsole_Character)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadingOnly_Binary)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadingOnly_Character)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
    // Settings of the benchmark's own, never the user's.
    tvcore::Defaults::useFileForTesting(home.filePath(QStringLiteral("tarvel.conf")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
