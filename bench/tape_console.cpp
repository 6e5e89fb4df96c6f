// Decoding speed of the tape console core, and how long the console window takes to show a one-million-frame
// capture as text (with and without line ends) and as hexadecimal lines.
#include "Console.h"
#include "bundle.h"
#include "console_core.h"
#include "line_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

namespace {

QString tablePath() {
    return tvcore::Bundle::main().pathForResource(QStringLiteral("ASCII7b"), QStringLiteral("code"));
}

// Printable text with a line end every `line` frames (0: never) and an underlined word now and then.
QByteArray tape(qsizetype frames, int line) {
    static const char words[] = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 ";
    QByteArray t;
    t.reserve(frames);
    for (qsizetype i = 0; t.size() < frames; ++i) {
        if (line > 0 && i % line == line - 2) {
            t.append('\r');
            t.append('\n');
            ++i;
            continue;
        }
        t.append(words[i % (sizeof(words) - 1)]);
    }
    t.resize(frames);
    return t;
}

class NullSink : public tape::TextSink {
public:
    qsizetype chars = 0;
    void clear() override {}
    void appendPlain(const QString& t) override { chars += t.size(); }
    void appendRun(const QString& t, int) override { chars += t.size(); }
};

void BM_CoreDecodeText(benchmark::State& state) {
    NullSink sink;
    tape::ConsoleCore core(&sink);
    core.faitTable(tablePath());
    const QByteArray frames = tape(1 << 20, 72);
    for (auto _ : state) {
        core.efface();
        core.nextChar(frames, false);
        benchmark::DoNotOptimize(sink.chars);
    }
    state.SetBytesProcessed(state.iterations() * frames.size());
}
BENCHMARK(BM_CoreDecodeText)->Unit(benchmark::kMillisecond);

void BM_CoreDecodeHex(benchmark::State& state) {
    NullSink sink;
    tape::ConsoleCore core(&sink);
    core.faitTable(tablePath());
    core.setHexa(true);
    const QByteArray frames = tape(1 << 20, 72);
    for (auto _ : state) {
        core.efface();
        core.nextChar(frames, false);
        benchmark::DoNotOptimize(sink.chars);
    }
    state.SetBytesProcessed(state.iterations() * frames.size());
}
BENCHMARK(BM_CoreDecodeHex)->Unit(benchmark::kMillisecond);

void BM_CoreRenderFiles(benchmark::State& state) {
    tape::ConsoleCore core;
    core.faitTable(tablePath());
    core.nextChar(tape(1 << 20, 72), false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(core.faitText());
        benchmark::DoNotOptimize(core.faitRTF({QStringLiteral("Noto Sans Mono"), 13}));
        benchmark::DoNotOptimize(core.faitHexa());
    }
    state.SetBytesProcessed(state.iterations() * core.brut().size());
}
BENCHMARK(BM_CoreRenderFiles)->Unit(benchmark::kMillisecond);

// One million frames handed to the console window at once (a re-read or a table change), until the view
// has laid them out. arg 0: text with line ends every 72 frames; 1: text with no line end at all;
// 2: hexadecimal display.
void BM_ConsoleShowMillionFrames(benchmark::State& state) {
    const int mode = int(state.range(0));
    const QByteArray frames = tape(1000000, mode == 1 ? 0 : 72);
    tape::Console console;
    console.a_ascii7();
    console.window()->show();
    for (auto _ : state) {
        console.a_efface();
        console.setHexa(mode == 2);
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        console.nextChar(frames, false);
        // The view lays out what it shows before the operator sees it.
        benchmark::DoNotOptimize(console.o_Text()->lineCount());
        QApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["chars_in_view"] = double(console.o_Text()->toPlainText().size());
}
BENCHMARK(BM_ConsoleShowMillionFrames)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
