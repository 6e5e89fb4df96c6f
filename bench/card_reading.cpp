// Card runs from the simulated reader at full speed: the whole path a card takes in the program
// (alarm read and card read exchanges, ordered hand-off, main-thread relay, rendering into the console's
// view) through the controller, and the reading run alone into a plain recorder, to tell the run's own
// cost from the window's.
#include "Console.h"
#include "bare_card_window.h"
#include "bench_support.h"
#include "m600.h"
#include "m600a.h"
#include "m600b.h"
#include "notification_center.h"
#include "operation_queue.h"
#include "uihost.h"
#include "usbControle.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

using benchsupport::deckOf;

// Times the full controller path. Each round builds a new window, console and usbControle over a
// freshly plugged board of n cards. Only a_lire and the event pumping until enCours ends are
// timed; set-up and the card check are paused out.
void runThroughTheController(benchmark::State& state) {
    const int n = int(state.range(0));
    const QList<usbsim::Card> deck = deckOf(n);
    tvgui::RecordingUiHost host;
    tvgui::UiHost::setInstance(&host);
    usbbackend::useSimulator();
    for (auto _ : state) {
        state.PauseTiming();
        usbsim::resetBus();
        usbsim::plugCardBoard(deck, 0);
        auto window = testsupport::makeBareCardWindow();
        card::Console console;
        window->outlets.o_console = &console;
        card::usbControle app(window->outlets);
        app.setTerminateHandler([] {});
        app.awakeFromNib();
        app.applicationDidFinishLaunching();
        app.timer()->stop();
        app.testPresent();
        window->outlets.o_paquet->button(1)->setChecked(true);
        state.ResumeTiming();

        app.a_lire();
        QElapsedTimer guard;
        guard.start();
        // Events are pumped in 10 ms slices, and the 600000 ms guard ends the wait after ten
        // minutes if the run never finishes.
        while (app.enCours() && guard.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

        state.PauseTiming();
        // A card count other than n marks the benchmark as errored.
        if (console.core().wholeCards() != n) state.SkipWithError("cards lost");
        app.applicationWillTerminate();
        state.ResumeTiming();
    }
    tvgui::UiHost::setInstance(nullptr);
    state.SetItemsProcessed(state.iterations() * n);
}

// Runs the m600a and m600b operations directly on a two-slot queue, with no window. A card counts
// as seen when its notification carries nbre 80, the column count deckOf gives each card.
void runAlone(benchmark::State& state) {
    const int n = int(state.range(0));
    const QList<usbsim::Card> deck = deckOf(n);
    usbbackend::useSimulator();
    std::atomic<int> seen{0};
    const int token = tvcore::NotificationCenter::defaultCenter().addObserver(
        card::kM600Notif, [&](const tvcore::Notification& note) {
            if (note.userInfo.value(QStringLiteral("nbre")).toLongLong() == 80) ++seen;
        });
    for (auto _ : state) {
        state.PauseTiming();
        usbsim::resetBus();
        usbsim::plugCardBoard(deck, 0);
        // The board is opened and both flags are cleared before each round, so every round starts
        // from the same state.
        m600_Init();
        m600_open();
        seen = 0;
        card::uneCrt = false;
        card::stopit = false;
        state.ResumeTiming();

        tvcore::OperationQueue queue;
        queue.setMaxConcurrentOperationCount(2);
        queue.addOperation(card::m600a::initialise(&card::m600b::initialise, &queue));
        queue.waitUntilAllOperationsAreFinished();

        state.PauseTiming();
        if (seen.load() != n) state.SkipWithError("cards lost");
        m600_close();
        state.ResumeTiming();
    }
    // The observer captures seen by reference, so it is removed before seen goes out of scope.
    tvcore::NotificationCenter::defaultCenter().removeObserver(token);
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

// Uses wall-clock time, since the reading runs in queue operations and the event loop and not only
// on the benchmark thread.
BENCHMARK(runThroughTheController)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(runAlone)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, QStringLiteral("zazozid"), QStringLiteral("Localized"));
}
