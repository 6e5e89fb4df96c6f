// tarvel: the paper tape reader program.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

#include "AppServices.h"
#include "atomic_file.h"
#include "TarvelWindows.h"
#include "bundle.h"
#include "defaults.h"
#include "program_setup.h"
#include "sim_faults.h"
#include "simulated_tape.h"

namespace {

// A pace an operator can follow on the screen, as a real reader would go.
constexpr double kDesktopFramesPerSecond = 300;

[[noreturn]] void fail(int status, const QString& what) {
    std::fprintf(stderr, "tarvel: %s\n", qPrintable(what));
    std::exit(status);
}

struct Options {
    QCommandLineOption simulate{
        QStringLiteral("simulate"),
        QStringLiteral(
            "Use the simulated reader loaded with FILE (a raw capture .srt, or any other file as raw "
            "frames, one byte each) instead of a board."),
        QStringLiteral("FILE")};
    QCommandLineOption simRate{
        QStringLiteral("sim-rate"),
        QStringLiteral("Pace of the simulated reader in frames per second, 0 for as fast as possible "
                       "(default 300)."),
        QStringLiteral("N"), QStringLiteral("300")};
    QCommandLineOption simFaults{QStringLiteral("sim-faults"), simFaultsHelpSentence(),
                                 QStringLiteral("LIST")};
    QCommandLineOption autoread{QStringLiteral("autoread"),
                                QStringLiteral("Press Read as soon as the reader is present.")};

    void addTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(
            QStringLiteral("Reads punched paper tape through a USB tape reader."));
        tvgui::addHelpAndVersion(parser);
        parser.addOption(simulate);
        parser.addOption(simRate);
        parser.addOption(simFaults);
        parser.addOption(autoread);
        parser.addPositionalArgument(
            QStringLiteral("CAPTURE"),
            QStringLiteral("Captures to open as File > Open in append mode does (.srt capture text; any "
                           "other file, one frame per byte)."),
            QStringLiteral("[CAPTURE...]"));
    }
};

void setNames() {
    QCoreApplication::setApplicationName(QStringLiteral("tarvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
}

} // namespace

int main(int argc, char** argv) {
    const Options options;
    // --help and --version answer without a display, so they work over ssh and in scripts.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "-h" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version") {
            QCoreApplication core(argc, argv);
            setNames();
            QCommandLineParser parser;
            options.addTo(parser);
            if (!parser.parse(QCoreApplication::arguments())) fail(1, parser.errorText());
            const QString program = QCoreApplication::applicationName();
            const QString text = parser.isSet(QStringLiteral("version")) ? tvgui::versionText(program)
                                                                         : tvgui::helpText(parser, program);
            std::fputs(qPrintable(text), stdout);
            return 0;
        }
    }

    QApplication app(argc, argv);
    setNames();
    // The companions' rules for input files, and regular files only: a pipe named as the table or the
    // file to open would wait for a writer before any window shows.
    tvcore::refusePipesAsInputs();
    tvgui::AppServices::alertUnsavedSettings();
    // No application display name: Qt would append it to titles that already name the program
    // ("Tarvel — paper tape reader — Tarvel").
    // The desktop entry the windows belong to (its icon and name in a task bar).
    QApplication::setDesktopFileName(QStringLiteral(TV_APP_ID_PREFIX "tarvel"));
    tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
    tvcore::Defaults::setProgramName(QStringLiteral("tarvel"));

    QCommandLineParser parser;
    options.addTo(parser);
    const QCommandLineOption& simulate = options.simulate;
    const QCommandLineOption& simRate = options.simRate;
    const QCommandLineOption& autoread = options.autoread;
    if (!parser.parse(QApplication::arguments())) fail(1, parser.errorText());

    const simreader::Request simulation{
        parser.value(simulate), parser.isSet(simRate) ? parser.value(simRate) : QString(),
        parser.isSet(options.simFaults) ? parser.value(options.simFaults) : QString()};
    const simreader::Result plugged = simreader::plugTape(simulation, kDesktopFramesPerSecond);
    if (plugged.status != simreader::Status::Ok)
        fail(plugged.status == simreader::Status::Usage ? 1 : 2,
             plugged.file.isEmpty() ? plugged.message
                                    : plugged.file + QStringLiteral(": ") + plugged.message);

    // Qt's own dialogs (file panels) in the operator's language too, when Qt's translations are installed.
    tvgui::installQtTranslations(&app);

    const QString icon =
        tvcore::Bundle::main().pathForResource(QStringLiteral("tarvel"), QStringLiteral("png"));
    if (!icon.isEmpty()) QApplication::setWindowIcon(QIcon(icon));

    // The program ends through the controller's rules only (never while a reading runs), not because the
    // console happens to be the last window left.
    QApplication::setQuitOnLastWindowClosed(false);
    tarvelapp::TarvelApp tarvel(
        tarvelapp::TarvelApp::Options{parser.isSet(simulate), parser.value(simulate)});
    QObject::connect(&app, &QCoreApplication::aboutToQuit, tarvel.controller(),
                     &AppDelegate::applicationWillTerminate);
    tarvel.start(!parser.positionalArguments().isEmpty());
    // After the table is loaded, as a re-read would be.
    if (!parser.positionalArguments().isEmpty()) tarvel.openFiles(parser.positionalArguments());
    if (parser.isSet(autoread)) tarvel.readWhenPresent();
    return QApplication::exec();
}
