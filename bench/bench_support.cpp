/*
 * Builds what the benchmark programs share: tapeOf and deckOf make fixed simulated tape and card
 * data. runBenchmarks sets up a headless Qt application, resources and a settings file in a
 * temporary folder before running Google Benchmark. Session swaps in fresh settings, the recording
 * host and a reset bus for one benchmark, and ~Session hands back the path runBenchmarks stored.
 */
#include "bench_support.h"

#include "bundle.h"
#include "defaults.h"
#include "usb_backend.h"

#include <QApplication>
#include <QFile>

namespace benchsupport {

namespace {

// The program-wide settings file of runBenchmarks(), which a Session hands back when it ends.
QString& programSettings() {
    static QString path;
    return path;
}

} // namespace

QByteArray tapeOf(int frames) {
    QByteArray t;
    t.reserve(frames + 20);
    // Every 64th frame is a line end and the others cycle A to Z: i = 63 gives '\n', i = 64 gives
    // 'M'.
    for (int i = 0; i < frames; ++i)
        t.append((i % 64 == 63) ? '\n' : char('A' + i % 26));
    t.append(QByteArray(20, '\0'));
    return t;
}

QList<usbsim::Card> deckOf(int n) {
    QList<usbsim::Card> cards;
    cards.reserve(n);
    for (int i = 0; i < n; ++i) {
        usbsim::Card c{};
        // Card i, column col gets one bit, 0x800 shifted right by (i + col) % 12, so card 0,
        // column 13 gets 0x400.
        for (int col = 0; col < 80; ++col)
            c[col] = uint16_t(0x800 >> ((i + col) % 12));
        cards.append(c);
    }
    return cards;
}

int runBenchmarks(int argc, char** argv, const QString& program, const QString& stringsTable,
                  const QString& language) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    tvcore::Bundle::setupMain(program, stringsTable);
    if (!language.isEmpty()) tvcore::Bundle::main().setLanguage(language);
    programSettings() = home.filePath(program + QStringLiteral(".conf"));
    tvcore::Defaults::useFileForTesting(programSettings());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

Session::Session() {
    tvcore::Defaults::useFileForTesting(dir.filePath(QStringLiteral("session.conf")));
    tvcore::Defaults::standard().clear();
    tvgui::UiHost::setInstance(&host);
    usbbackend::useSimulator();
    usbsim::resetBus();
}

Session::~Session() {
    usbsim::resetBus();
    tvgui::UiHost::setInstance(nullptr);
    tvcore::Defaults::useFileForTesting(programSettings());
}

} // namespace benchsupport
