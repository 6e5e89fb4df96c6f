// What the operator of Tarvel sees, timed: the program's own windows shown (offscreen platform unless
// QT_QPA_PLATFORM says otherwise), the simulated board unpaced, Read pressed, until the last frame is in the
// console and painted. The other benchmarks never show a window and so never pay for painting; these do.
// Also the hexadecimal switch over a capture of a million frames, until the view is painted.
#include "AppDelegate.h"
#include "Console.h"
#include "TarvelWindows.h"
#include "bench_support.h"
#include "operation_queue.h"
#include "usbsim.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QTextEdit>

#include <benchmark/benchmark.h>

namespace {

using benchsupport::kTapeProduct;
using benchsupport::kTapeVendor;
using benchsupport::runUntil;
using benchsupport::Session;
using benchsupport::tapeOf;
using benchsupport::timeIteration;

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
    Session session;
    for (auto _ : state) {
        usbsim::resetBus();
        usbsim::plugTapeBoard(kTapeVendor, kTapeProduct, tape, 0);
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

        timeIteration(state, [&] {
            o.o_lire->click();
            runUntil([&] { return !app.controller()->enCours() && app.controller()->queue()->isIdle(); });
            paintNow(*app.console());
        });

        if (app.console()->core().brut() != tape) state.SkipWithError("the capture is not the tape");
        app.controller()->applicationWillTerminate();
    }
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
        timeIteration(state, [&] {
            console.setHexa(true);
            paintNow(console);
        });
        console.setHexa(false);
        paintNow(console);
    }
}
BENCHMARK(BM_WindowHexSwitch)->Arg(1000000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, QStringLiteral("tarvel"), QStringLiteral("Localisable"),
                                       QStringLiteral("en"));
}
