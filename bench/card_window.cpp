// What the operator of Zazozid sees, timed: the program's own window shown (offscreen platform unless
// QT_QPA_PLATFORM says otherwise), the simulated reader unpaced, a whole deck read until the last card is in
// the console and painted. The other benchmarks never show a window and so never pay for painting; these
// do. Also the hexadecimal switch over a deck of 100,000 cards, until the view is painted.
#include "Console.h"
#include "ZazozidWindow.h"
#include "bench_support.h"
#include "operation_queue.h"
#include "usbControle.h"
#include "usbsim.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

using benchsupport::deckOf;
using benchsupport::runUntil;
using benchsupport::Session;
using benchsupport::timeIteration;

void paintNow(zazozidapp::Program& program) {
    QApplication::processEvents();
    program.window().repaint();
}

void BM_WindowReading(benchmark::State& state) {
    const int n = int(state.range(0));
    const QList<usbsim::Card> deck = deckOf(n);
    Session session;
    for (auto _ : state) {
        usbsim::resetBus();
        usbsim::plugCardBoard(deck, 0);
        zazozidapp::Program program;
        program.controller().setTerminateHandler([] {});
        program.start(true);
        program.controller().testPresent();
        Ui::ZazozidMainWindow& ui = program.window().ui();
        ui.r_paquet->click();
        paintNow(program);

        timeIteration(state, [&] {
            ui.o_lire->click();
            runUntil(
                [&] { return !program.controller().enCours() && program.controller().queue()->isIdle(); });
            paintNow(program);
        });

        if (program.console().core().wholeCards() != n) state.SkipWithError("cards lost");
        program.controller().applicationWillTerminate();
    }
    state.counters["cards_per_s"] =
        benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowReading)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The deck already shown as text; the hexadecimal switch turned on, until painted.
void BM_WindowHexSwitch(benchmark::State& state) {
    const int n = int(state.range(0));
    const QList<usbsim::Card> deck = deckOf(n);
    Session session;
    zazozidapp::Program program;
    program.controller().setTerminateHandler([] {});
    program.start(true);
    Ui::ZazozidMainWindow& ui = program.window().ui();
    // The deck as a raw capture, re-read as the operator would.
    QByteArray capture;
    capture.reserve(qsizetype(n) * 320);
    for (const usbsim::Card& c : deck)
        card::appendCaptureCard(capture, card::Card(c));
    const QString path = session.dir.filePath(QStringLiteral("deck.brt"));
    QFile file(path);
    QString why;
    if (!file.open(QIODevice::WriteOnly) || file.write(capture) != capture.size() ||
        (file.close(), !program.console().relireFichier(path, true, &why))) {
        state.SkipWithError("the deck cannot be re-read");
        return;
    }
    paintNow(program);
    for (auto _ : state) {
        timeIteration(state, [&] {
            ui.o_hexa->click();
            paintNow(program);
        });
        ui.o_hexa->click();
        paintNow(program);
    }
    program.controller().applicationWillTerminate();
}
BENCHMARK(BM_WindowHexSwitch)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, QStringLiteral("zazozid"), QStringLiteral("Localized"),
                                       QStringLiteral("en"));
}
