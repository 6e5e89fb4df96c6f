// How long the card console takes over a large deck: 100,000 cards is a long day at a fast reader.
#include "Console.h"
#include "console_core.h"
#include "line_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

constexpr int kCards = 100000;

// A deck punched with the 029 table's characters, mostly text, some blank columns.
QByteArray makeDeck(const card::ConsoleCore& core, int cards) {
    QList<quint16> punched;
    for (int p = 1; p < 4096; ++p)
        if (core.tableCode()[p] != QLatin1String(" ")) punched.append(quint16(p));
    QRandomGenerator rng(1401);
    QByteArray deck(qsizetype(cards) * card::kCardBytes, '\0');
    auto* w = reinterpret_cast<quint16*>(deck.data());
    for (qsizetype i = 0; i < qsizetype(cards) * card::kColumns; ++i)
        w[i] = rng.bounded(5) == 0 ? 0 : punched[rng.bounded(int(punched.size()))];
    return deck;
}

card::ConsoleCore& loadedCore() {
    static card::ConsoleCore core;
    static bool ready = [] { return core.tableCodage(QStringLiteral(CARD_BENCH_TABLE)); }();
    (void)ready;
    return core;
}

const QByteArray& deck() {
    static const QByteArray d = makeDeck(loadedCore(), kCards);
    return d;
}

const QByteArray& capture() {
    static const QByteArray c = [] {
        QByteArray raw;
        raw.reserve(qsizetype(kCards) * 320);
        for (qsizetype i = 0; i < kCards; ++i)
            card::appendCaptureCard(raw, card::cardFromBytes(deck(), i * card::kCardBytes));
        return raw;
    }();
    return c;
}

void fullRendering(benchmark::State& state, bool hex) {
    card::ConsoleCore core;
    if (!core.tableCodage(QStringLiteral(CARD_BENCH_TABLE))) {
        state.SkipWithError("table not found");
        return;
    }
    core.metLhexa(hex);
    // the cards go in through a replace re-read of their capture, as after re-reading a saved deck
    core.relire(capture(), true);
    for (auto _ : state) {
        core.faitTexte();
        benchmark::DoNotOptimize(core.montrer().size());
    }
    state.counters["cards"] = double(core.wholeCards());
    state.counters["chars"] = double(core.montrer().size());
}

void BM_FullRenderingText(benchmark::State& state) {
    fullRendering(state, false);
}
void BM_FullRenderingHex(benchmark::State& state) {
    fullRendering(state, true);
}
BENCHMARK(BM_FullRenderingText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRenderingHex)->Unit(benchmark::kMillisecond);

void BM_ParseCapture(benchmark::State& state) {
    for (auto _ : state) {
        const QByteArray words = card::parseCapture(capture());
        benchmark::DoNotOptimize(words.size());
    }
    state.SetBytesProcessed(state.iterations() * capture().size());
}
BENCHMARK(BM_ParseCapture)->Unit(benchmark::kMillisecond);

void BM_RawCaptureWriting(benchmark::State& state) {
    card::ConsoleCore core;
    core.relire(capture(), true);
    for (auto _ : state) {
        core.faitHexa();
        benchmark::DoNotOptimize(core.montrex().size());
    }
}
BENCHMARK(BM_RawCaptureWriting)->Unit(benchmark::kMillisecond);

// The capture as a file, for re-reading through the console's own command.
QString captureFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("deck.brt"));
        QFile f(p);
        if (f.open(QIODevice::WriteOnly)) f.write(capture());
        return p;
    }();
    return path;
}

// Re-reads the capture in replace mode, the panel answered as an operator would.
void rereadWhole(card::Console& console) {
    tvgui::RecordingUiHost host;
    host.answers = {
        tvgui::RecordingUiHost::PanelAnswer{captureFile(), -1, [](QWidget* accessory) {
                                                accessory->findChild<QComboBox*>()->setCurrentIndex(1);
                                            }}};
    tvgui::UiHost::setInstance(&host);
    console.a_relire(nullptr);
    tvgui::UiHost::setInstance(nullptr);
}

// The whole deck shown in the console's view after a re-read: parse, full rendering, text view.
void viewRendering(benchmark::State& state, bool hex) {
    card::Console console;
    console.consoleInit();
    console.tableCodage(QStringLiteral(CARD_BENCH_TABLE));
    console.metLhexa(hex);
    for (auto _ : state) {
        {
            // The deck of the last round is given up without the save question.
            tvgui::RecordingUiHost host;
            host.alertAnswer = 2;
            tvgui::UiHost::setInstance(&host);
            console.a_effacer(nullptr);
            tvgui::UiHost::setInstance(nullptr);
        }
        rereadWhole(console);
        QCoreApplication::processEvents();
    }
    state.counters["blocks"] = double(console.lineView()->lineCount());
}
void BM_ViewFullRenderingText(benchmark::State& state) {
    viewRendering(state, false);
}
void BM_ViewFullRenderingHex(benchmark::State& state) {
    viewRendering(state, true);
}
BENCHMARK(BM_ViewFullRenderingText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ViewFullRenderingHex)->Unit(benchmark::kMillisecond)->Iterations(2);

// One more card into a view that already shows 100,000: must not depend on the deck's size.
void BM_ViewAppendOneCard(benchmark::State& state) {
    card::Console console;
    console.consoleInit();
    console.tableCodage(QStringLiteral(CARD_BENCH_TABLE));
    rereadWhole(console);
    const QByteArray one = deck().left(card::kCardBytes);
    for (auto _ : state)
        console.prendre(one, 0);
    state.counters["cardsShown"] = double(console.core().wholeCards());
}
BENCHMARK(BM_ViewAppendOneCard)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
