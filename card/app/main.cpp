// zazozid: the punched-card reader program. With --simulate FILE the same program drives a simulated
// reader whose hopper holds the deck of FILE (a raw card capture) instead of a board on the USB bus.
#include "AppServices.h"
#include "atomic_file.h"
#include "ZazozidWindow.h"
#include "bundle.h"
#include "defaults.h"
#include "program_setup.h"
#include "sim_faults.h"
#include "main_thread.h"
#include "simulated_deck.h"
#include "usbControle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>

#include <syslog.h>

#include <cstdio>

namespace {

// A pace an operator can follow on the screen, as a real reader would go.
constexpr double kDesktopCardsPerMinute = 600;

struct Options {
    QCommandLineParser parser;
    QCommandLineOption simulate{
        QStringLiteral("simulate"),
        QStringLiteral("Use a simulated reader whose hopper holds the deck of FILE (a raw "
                       "card capture, .brt) instead of a board."),
        QStringLiteral("FILE")};
    QCommandLineOption simRate{
        QStringLiteral("sim-rate"),
        QStringLiteral("Pace of the simulated reader in cards per minute; 0 is as fast as "
                       "possible (default: 600)."),
        QStringLiteral("N"), QStringLiteral("600")};
    QCommandLineOption simFaults{QStringLiteral("sim-faults"), simFaultsHelpSentence(),
                                 QStringLiteral("LIST")};
    QCommandLineOption autoread{QStringLiteral("autoread"),
                                QStringLiteral("Once started, choose whole-deck reading and press Read "
                                               "(demonstrations, screenshots).")};
    Options() {
        parser.setApplicationDescription(
            QStringLiteral("Reads 80-column punched cards from a USB card reader."));
        tvgui::addHelpAndVersion(parser);
        parser.addOption(simulate);
        parser.addOption(simRate);
        parser.addOption(simFaults);
        parser.addOption(autoread);
        parser.addPositionalArgument(
            QStringLiteral("DECK"),
            QStringLiteral("Deck files to open as File > Open in add mode does (raw card captures .brt, "
                           "column binary .cbn, text decks .txt)."),
            QStringLiteral("[DECK...]"));
    }
};

bool asksForTextOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "-h" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version") return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (asksForTextOnly(argc, argv)) {
        // Help and version need no display.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zazozid"));
        QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
        Options o;
        if (!o.parser.parse(QCoreApplication::arguments())) {
            std::fprintf(stderr, "zazozid: %s\n", qPrintable(o.parser.errorText()));
            return 1;
        }
        const QString program = QCoreApplication::applicationName();
        const QString text = o.parser.isSet(QStringLiteral("version")) ? tvgui::versionText(program)
                                                                       : tvgui::helpText(o.parser, program);
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zazozid"));
    // The companions' rules for input files, and regular files only: a pipe named as the table or the
    // file to open would wait for a writer before any window shows.
    tvcore::refusePipesAsInputs();
    tvgui::AppServices::alertUnsavedSettings();
    QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
    // The desktop entry the windows belong to (its icon and name in a task bar).
    QApplication::setDesktopFileName(QStringLiteral(TV_APP_ID_PREFIX "zazozid"));
    tvcore::Bundle::setupMain(QStringLiteral("zazozid"), QStringLiteral("Localized"));
    tvcore::Defaults::setProgramName(QStringLiteral("zazozid"));
    // Qt's own dialogs (file panels, standard buttons) in the operator's language too.
    tvgui::installQtTranslations(&app);
    QApplication::setWindowIcon(
        QIcon(tvcore::Bundle::main().pathForResource(QStringLiteral("zazozid"), QStringLiteral("png"))));

    Options o;
    QCommandLineParser& parser = o.parser;
    const QCommandLineOption& simulate = o.simulate;
    const QCommandLineOption& simRate = o.simRate;
    const QCommandLineOption& autoread = o.autoread;
    parser.process(app);

    QString deckName;
    const simreader::Request simulation{parser.value(simulate),
                                        parser.isSet(simRate) ? parser.value(simRate) : QString(),
                                        parser.isSet(o.simFaults) ? parser.value(o.simFaults) : QString()};
    const simreader::Result plugged = simreader::plugDeck(simulation, kDesktopCardsPerMinute);
    if (plugged.status != simreader::Status::Ok) {
        if (plugged.file.isEmpty())
            std::fprintf(stderr, "zazozid: %s\n", qPrintable(plugged.message));
        else
            std::fprintf(stderr, "zazozid: %s: %s\n", qPrintable(plugged.file), qPrintable(plugged.message));
        return plugged.status == simreader::Status::Usage ? 1 : 2;
    }
    if (parser.isSet(simulate)) deckName = QFileInfo(parser.value(simulate)).fileName();

    openlog("zazozid", LOG_PID, LOG_USER);
    int rc = 0;
    {
        zazozidapp::Program program;
        if (!deckName.isEmpty()) {
            program.markSimulated(deckName);
            program.setSimulatedFile(parser.value(simulate));
        }
        card::usbControle& controller = program.controller();
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller,
                         [&controller] { controller.applicationWillTerminate(); });
        controller.setQuietAbsence(!parser.positionalArguments().isEmpty());
        program.start();
        // After the table is loaded: a text deck is punched through it.
        if (!parser.positionalArguments().isEmpty()) program.openFiles(parser.positionalArguments());
        if (parser.isSet(autoread)) {
            // After the first presence poll, so that the reader counts as present.
            QTimer::singleShot(800, &controller, [&controller] {
                if (QButtonGroup* g = controller.outlets().o_paquet)
                    if (QAbstractButton* b = g->button(1)) b->setChecked(true);
                controller.testPresent();
                controller.a_lire();
            });
        }
        rc = app.exec();
        // Nobody serves the main thread any more: a hand-off still waiting for it must not wait forever.
        tvcore::shutdownMainThreadHandoffs();
    }
    closelog();
    return rc;
}
