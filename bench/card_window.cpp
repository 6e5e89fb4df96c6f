// What the operator of Zazozid sees, timed: the program's own window shown (offscreen platform unless
// QT_QPA_PLATFORM says otherwise), the simulated reader unpaced, a whole deck read until the last card is in
// the console and painted. The other benchmarks never show a window and so never pay for painting; these
// do. Also the hexadecimal switch over a deck of 100,000 cards, until the view is painted.
#include "Console.h"
#include "ZazozidWindow.h"
#include "bundle.h"
#include "defaults.h"
#include "operation_queue.h"
#include "uihost.h"
#include "usbControle.h"
#include "usb_backend.h"
#include "usbsim.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Every column one punch (12, 11, 0 to 9 in turn): characters of any keypunch table.
QList<usbsim::Card> deckOf(int n) {
    QList<usbsim::Card> cards;
    cards.reserve(n);
    for (int i = 0; i < n; ++i) {
        usbsim::Card c{};
        for (int col = 0; col < 80; ++col)
            c[col] = uint16_t(0x800 >> ((i + col) % 12));
        cards.append(c);
    }
    return cards;
}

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

void paintNow(zazozidapp::Program& program) {
    QApplication::processEvents();
    program.window().repaint();
}

struct Session {
    QTemporaryDir dir;
    tvgui::RecordingUiHost host;
    Session() {
        tvcore::Defaults::useFileForTesting(dir.filePath(QStringLiteral("zazozid.conf")));
        tvcore::Defaults::standard().clear();
        tvgui::UiHost::setInstance(&host);
        usbbackend::useSimulator();
        usbsim::resetBus();
    }
    ~Session() {
        usbsim::resetBus();
        tvgui::UiHost::setInstance(nullptr);
        tvcore::Defaults::useFileForTesting(QString());
    }
};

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

        const auto start = std::chrono::steady_clock::now();
        ui.o_lire->click();
        runUntil([&] { return !program.controller().enCours() && program.controller().queue()->isIdle(); });
        paintNow(program);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());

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
        const auto start = std::chrono::steady_clock::now();
        ui.o_hexa->click();
        paintNow(program);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        ui.o_hexa->click();
        paintNow(program);
    }
    program.controller().applicationWillTerminate();
}
BENCHMARK(BM_WindowHexSwitch)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    tvcore::Bundle::setupMain(QStringLiteral("zazozid"), QStringLiteral("Localized"));
    tvcore::Bundle::main().setLanguage(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
