// What the operator of Tarvel sees, timed: the program's own windows shown (offscreen platform unless
// QT_QPA_PLATFORM says otherwise), the simulated board unpaced, Read pressed, until the last frame is in the
// console and painted. The other benchmarks never show a window and so never pay for painting; these do.
// Also the hexadecimal switch over a capture of a million frames, until the view is painted.
#include "AppDelegate.h"
#include "Console.h"
#include "TarvelWindows.h"
#include "bundle.h"
#include "defaults.h"
#include "operation_queue.h"
#include "uihost.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr quint16 kVendor = 0x2a2a;
constexpr quint16 kProduct = 0xf00d;

// Text in 64-character lines, then the blank leader of 20 frames that ends the reading.
QByteArray tapeOf(int frames) {
    QByteArray t;
    t.reserve(frames + 20);
    for (int i = 0; i < frames; ++i)
        t.append((i % 64 == 63) ? '\n' : char('A' + i % 26));
    t.append(QByteArray(20, '\0'));
    return t;
}

// Runs the program's event loop until done() holds (checked every few milliseconds), as exec() would.
template <typename Done>
void runUntil(Done done) {
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start();
    loop.exec();
}

// The view painted now, as the operator's screen would be.
void paintNow(tape::Console& console) {
    QApplication::processEvents();
    if (QWidget* w = console.window()) w->repaint();
}

// arg 0: frames; arg 1: 0 character reading shown as decoded text, 1 binary reading shown as hexadecimal
// lines.
void BM_WindowReading(benchmark::State& state) {
    const int frames = int(state.range(0));
    const bool binary = state.range(1) != 0;
    const QByteArray tape = tapeOf(frames);
    QTemporaryDir dir;
    tvcore::Defaults::useFileForTesting(dir.filePath(QStringLiteral("tarvel.conf")));
    tvgui::RecordingUiHost host;
    tvgui::UiHost::setInstance(&host);
    usbbackend::useSimulator();
    for (auto _ : state) {
        usbsim::resetBus();
        usbsim::plugTapeBoard(kVendor, kProduct, tape, 0);
        tarvelapp::TarvelApp app;
        app.controller()->setTerminateHandler([] {});
        app.start();
        const TapeOutlets& o = app.outlets();
        o.r_hexa->setChecked(binary);
        app.console()->setHexa(binary);
        o.o_combien->button(1)->setChecked(true); // no stop codes: the whole text is read
        o.o_b00->setChecked(true);
        o.o_C00->setText(QStringLiteral("20"));
        runUntil([&] { return app.controller()->present() && o.o_lire->isEnabled(); });
        paintNow(*app.console());

        const auto start = std::chrono::steady_clock::now();
        o.o_lire->click();
        runUntil([&] { return !app.controller()->enCours() && app.controller()->queue()->isIdle(); });
        paintNow(*app.console());
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());

        if (app.console()->core().brut() != tape) state.SkipWithError("the capture is not the tape");
        app.controller()->applicationWillTerminate();
    }
    tvgui::UiHost::setInstance(nullptr);
    tvcore::Defaults::useFileForTesting(QString());
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()) * tape.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowReading)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A million frames of text already in the shown console; the hexadecimal switch turned on, until painted.
void BM_WindowHexSwitch(benchmark::State& state) {
    const QByteArray frames = tapeOf(int(state.range(0)));
    tape::Console console;
    console.a_ascii7();
    console.show();
    console.core().relire(frames, true);
    paintNow(console);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        console.setHexa(true);
        paintNow(console);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        console.setHexa(false);
        paintNow(console);
    }
}
BENCHMARK(BM_WindowHexSwitch)->Arg(1000000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
    tvcore::Bundle::main().setLanguage(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
