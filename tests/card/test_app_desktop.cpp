// The desktop side of the main window: decks opened from the program's arguments, the card panel, the view
// option that marks unknown punches, Save after Save As.
#include "CardPanel.h"
#include "Console.h"
#include "ZazozidWindow.h"
#include "deck_forms.h"
#include "recent_files.h"
#include "test_app_support.h"
#include "test_files.h"
#include "ui_MainWindow.h"

#include "AppServices.h"
#include "atomic_file.h"
#include "defaults.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include "line_view.h"
#include "modal_driver.h"
#include "wait.h"
#include <QScreen>
#include <QFileInfo>
#include <QTextBlock>

#include <sys/stat.h>

namespace {

class DesktopSession : public zztest::AppEnv {
protected:
    void SetUp() override {
        AppEnv::SetUp();
        sample = tvcore::Bundle::main().pathForResource(QStringLiteral("hello"), QStringLiteral("brt"),
                                                        QStringLiteral("samples"));
        ASSERT_FALSE(sample.isEmpty());
        program = std::make_unique<zazozidapp::Program>();
        program->start();
    }
    void TearDown() override {
        program.reset();
        AppEnv::TearDown();
    }
    QString write(const char* name, const QByteArray& data) {
        return testsupport::writeFile(dir, QLatin1String(name), data);
    }
    tvgui::LineView* view() { return program->console().lineView(); }
    qsizetype cards() { return program->console().core().wholeCards(); }

    QString sample;
    std::unique_ptr<zazozidapp::Program> program;
};

// A deck in the console is the operator's to keep or replace when more files are opened.
TEST_F(DesktopSession, OpenedFilesAddToOrReplaceTheDeckAsAsked) {
    ui.alerts.clear(); // what the start said about the reader
    ASSERT_TRUE(program->openFiles({sample}));
    EXPECT_TRUE(ui.alerts.isEmpty()) << "an empty console has nothing to keep";
    const QString one = write("one.txt", "      PRINT 10\r\n");
    const struct {
        const char* name;
        int button; // Add, Replace, Cancel
        bool opened;
        qsizetype cards;
    } rows[] = {
        {"Add", 0, true, 6},
        {"Replace", 1, true, 1},
        {"Cancel", 2, false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ui.alerts.clear();
        ui.alertAnswer = row.button;
        EXPECT_EQ(program->openFiles({one}), row.opened);
        ASSERT_EQ(ui.alerts.size(), 1);
        EXPECT_EQ(ui.alerts[0].message, tvcore::tr_key(QStringLiteral("win_ouvrirMode")));
        EXPECT_EQ(cards(), row.cards);
    }
}

TEST_F(DesktopSession, ArgumentsOpenEveryFormInOrderAndThePanelFollows) {
    // The sample's second card again, as column binary, and one card punched from text.
    QFile f(sample);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray words = card::parseCapture(f.readAll());
    const QString cbn = write("second.cbn", card::toColumnBinary(words.mid(160, 160)));
    const QString txt = write("job.txt", "      PRINT 10\r\n");
    ASSERT_TRUE(program->openFiles({sample, cbn, txt}));
    ASSERT_EQ(cards(), 5 + 1 + 1);
    const QStringList lines = view()->toPlainText().split(u'\n');
    EXPECT_EQ(lines.at(5), lines.at(1));
    EXPECT_TRUE(lines.at(6).startsWith(QLatin1String("      PRINT 10")));
    EXPECT_TRUE(program->recentFiles()->files().first().endsWith(QLatin1String("job.txt")));

    zazozidapp::CardPanel* panel = program->cardPanel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel->shownCard() == 7; }, 2000));
    // The operator puts the cursor on card 2: the panel shows it until the deck grows.
    QApplication::setActiveWindow(&program->window());
    view()->setFocus();
    view()->setCursorPosition(view()->lineStart(1));
    ASSERT_TRUE(view()->hasFocus());
    EXPECT_EQ(panel->shownCard(), 2);
    ASSERT_TRUE(program->openFiles({cbn}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return panel->shownCard() == 8; }, 2000));

    // A file that cannot be used is said, and nothing is added.
    const QString bad = write("bad.cbn", QByteArray(160, 0));
    EXPECT_FALSE(program->openFiles({bad}));
    EXPECT_EQ(cards(), 8);
    ASSERT_FALSE(ui.alerts.isEmpty());
    EXPECT_TRUE(ui.alerts.last().message.contains(QLatin1String("bad.cbn")) ||
                ui.alerts.last().informative.contains(QLatin1String("bad.cbn")));

    // The panel can be hidden.
    QAction* showCard = program->cardDock()->toggleViewAction();
    EXPECT_TRUE(showCard->isChecked());
    showCard->trigger();
    EXPECT_FALSE(program->cardDock()->isVisible());
}

// Files named to open follow the companion's rules: regular files only, of a bounded size, each refusal
// in an alert that names the file and says why; nothing is read without end and the deck stays as it was.
TEST_F(DesktopSession, DevicesPipesAndHugeFilesAreRefusedInAnAlert) {
    tvcore::refusePipesAsInputs(); // as the program's main does
    const QString sparse = dir.filePath(QStringLiteral("huge.brt"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(1) << 30)); // a gigabyte that takes no room
    }
    const QString fifo = dir.filePath(QStringLiteral("pipe.brt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        const char* name;
        QString path;
        const char* says;
    } rows[] = {
        {"Zero", QStringLiteral("/dev/zero"), "not a regular file"},
        {"Huge", sparse, "more than"},
        {"Pipe", fifo, "pipe"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ui.alerts.clear();
        EXPECT_FALSE(program->openFiles({row.path}));
        EXPECT_EQ(cards(), 0);
        ASSERT_EQ(ui.alerts.size(), 1);
        const QString said = ui.alerts.first().message + ui.alerts.first().informative;
        EXPECT_TRUE(said.contains(QFileInfo(row.path).fileName())) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String(row.says))) << said.toStdString();
    }
}

// A settings file that cannot be saved is said in the window, once, not only on standard error.
TEST_F(DesktopSession, SettingsThatCannotBeSavedAreSaidInAnAlert) {
    const QString blocker = write("blocker", "a file where the settings' folder should be");
    tvcore::Defaults::useFileForTesting(blocker + QStringLiteral("/store.conf"));
    tvgui::AppServices::alertUnsavedSettings();
    ui.alerts.clear();
    tvcore::Defaults::standard().setInteger(QStringLiteral("prov"), 0);
    EXPECT_FALSE(tvcore::Defaults::standard().sync());
    tvcore::Defaults::standard().setInteger(QStringLiteral("prov"), 1);
    EXPECT_FALSE(tvcore::Defaults::standard().sync());
    tvcore::Defaults::onSaveFailure({});
    ASSERT_EQ(ui.alerts.size(), 1) << "said once";
    const QString said = ui.alerts.first().message + ui.alerts.first().informative;
    EXPECT_TRUE(said.contains(QLatin1String("store.conf"))) << said.toStdString();
    EXPECT_TRUE(said.contains(text("reglagesPerdus").section(QLatin1Char(' '), 0, 2))) << said.toStdString();
}

TEST_F(DesktopSession, MarkUnknownPunchesIsAViewOptionKeptBetweenRuns) {
    QByteArray lace = "802,fff";
    for (int i = 2; i < 80; ++i)
        lace += (i % 20 == 0 ? "\n" : ",") + QByteArray("000");
    lace += '\n';
    ASSERT_TRUE(program->openFiles({write("lace.brt", lace)}));
    EXPECT_TRUE(view()->toPlainText().startsWith(QLatin1String("A  ")));
    program->markUnknownAction()->trigger();
    EXPECT_TRUE(view()->toPlainText().startsWith(QStringLiteral("A\u00A4 ")))
        << view()->toPlainText().toStdString();
    program.reset();
    program = std::make_unique<zazozidapp::Program>();
    program->start();
    EXPECT_TRUE(program->markUnknownAction()->isChecked());
}

// Save writes to the file the deck is: the raw capture or column binary it was opened from or last saved
// to, while the console still holds that file's work; the title names it, or says the deck is not saved.
TEST_F(DesktopSession, SaveWritesOnlyToTheFileTheDeckIsAndTheTitleSaysWhich) {
    QAction* save = program->window().ui().act_sauver;
    const QString notSaved = text("win_nonSauve");
    EXPECT_TRUE(program->window().windowTitle().endsWith(notSaved));
    QFile in(sample);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString source = write("source.brt", in.readAll());
    ASSERT_TRUE(program->openFiles({source}));
    EXPECT_EQ(program->currentFile(), source);
    EXPECT_TRUE(program->window().windowTitle().endsWith(QLatin1String("source.brt")));

    const QString out = dir.filePath(QStringLiteral("deck.brt"));
    tvgui::RecordingUiHost::PanelAnswer a;
    a.path = out;
    ui.answers << a;
    program->window().findChild<QAction*>(QStringLiteral("act_sauverSous"))->trigger();
    ASSERT_EQ(ui.panels.size(), 1);
    EXPECT_EQ(QFileInfo(out).size(), 5 * 320);
    EXPECT_EQ(program->currentFile(), out);
    EXPECT_TRUE(program->window().windowTitle().endsWith(QLatin1String("deck.brt")));

    // Cards added keep the file: Save writes the grown deck there.
    ASSERT_TRUE(program->openFiles({source})); // the alert's first answer: add to the deck
    save->trigger();
    EXPECT_EQ(ui.panels.size(), 1) << "Save asks no more";
    EXPECT_EQ(QFileInfo(out).size(), 10 * 320);

    // Clear, then a text deck: deck.brt is no longer the console's work, and a text deck would be
    // written back as text, so Save asks.
    program->console().a_effacer();
    EXPECT_TRUE(program->currentFile().isEmpty());
    EXPECT_TRUE(program->window().windowTitle().endsWith(notSaved));
    ASSERT_TRUE(program->openFiles({write("one.txt", "      PRINT 10\r\n")}));
    EXPECT_TRUE(program->currentFile().isEmpty());
    save->trigger();
    EXPECT_EQ(ui.panels.size(), 2) << "Save asked";
    EXPECT_EQ(QFileInfo(out).size(), 10 * 320) << "deck.brt untouched";
    EXPECT_EQ(program->window().findChild<QAction*>(QStringLiteral("act_sauverSous"))->shortcut(),
              QKeySequence(QKeySequence::SaveAs));
}

} // namespace

namespace {

TEST_F(DesktopSession, HelpOpensTheGuideInTheReadersLanguage) {
    auto* guide = program->window().findChild<QAction*>(QStringLiteral("act_laide"));
    ASSERT_NE(guide, nullptr);
    guide->trigger();
    ASSERT_EQ(ui.opened.size(), 1);
    EXPECT_TRUE(ui.opened.last().toLocalFile().endsWith(QLatin1String("laide/index.html")));
    tvcore::Bundle::main().setLanguage(QStringLiteral("fr"));
    guide->trigger();
    EXPECT_TRUE(ui.opened.last().toLocalFile().endsWith(QLatin1String("laide/fr.html")));
    tvcore::Bundle::main().setLanguage(QStringLiteral("en"));
}

} // namespace

namespace {

// Column binary or ASCII deck chosen in the save panel's filter: the deck is written in that form under
// its extension, and the column binary reads back card for card.
TEST_F(DesktopSession, SaveAsColumnBinaryOrAsciiChosenInThePanel) {
    ASSERT_TRUE(program->openFiles({sample}));
    const QByteArray deck = program->console().core().paquets();
    const struct {
        const char* typed;
        int filter;
    } saves[] = {{"deck", 2}, {"deck.asc", 3}};
    for (const auto& save : saves) {
        tvgui::RecordingUiHost::PanelAnswer a;
        a.path = dir.filePath(QLatin1String(save.typed));
        a.filter = save.filter;
        ui.answers << a;
        program->window().findChild<QAction*>(QStringLiteral("act_sauverSous"))->trigger();
    }
    QFile cbn(dir.filePath(QStringLiteral("deck.cbn")));
    ASSERT_TRUE(cbn.open(QIODevice::ReadOnly));
    EXPECT_EQ(cbn.readAll(), card::toColumnBinary(deck));
    QFile asc(dir.filePath(QStringLiteral("deck.asc")));
    ASSERT_TRUE(asc.open(QIODevice::ReadOnly));
    const QByteArray text = asc.readAll();
    EXPECT_TRUE(text.startsWith("ZAZOZID SAMPLE DECK - PUNCHED FOR THE SIMULATED CARD READER\n"))
        << text.left(90).toStdString();

    ui.answers.clear();
    program->window().ui().act_effacer->trigger();
    ASSERT_EQ(cards(), 0);
    ASSERT_TRUE(program->openFiles({dir.filePath(QStringLiteral("deck.cbn"))}));
    EXPECT_EQ(program->console().core().paquets(), deck);
}

} // namespace

namespace {

// A real alert comes beside the console's text, not over it, where the screen has room.
TEST_F(DesktopSession, AnAlertStandsBesideTheConsoleText) {
    QWidget& w = program->window();
    const QRect screen = w.screen()->availableGeometry();
    w.setGeometry(QRect(screen.topLeft() + QPoint(10, 40), QSize(screen.width() / 2, screen.height() - 80)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.isVisible() && view()->isVisible(); }));
    const QRect text(view()->mapToGlobal(QPoint(0, 0)), view()->size());
    tvgui::UiHost::setInstance(nullptr);
    QRect alert;
    {
        testsupport::WhenModal driver([&](QWidget* box) {
            alert = box->frameGeometry();
            box->close();
        });
        program->console().a_sauver(nullptr); // an empty deck: an alert says there is nothing to save
        tvgui::UiHost::setInstance(&ui);
        ASSERT_EQ(driver.seen(), 1);
    }
    EXPECT_FALSE(alert.intersects(text)) << alert.x() << "," << alert.y() << " " << text.x() << ","
                                         << text.y() << " " << text.width() << "x" << text.height();
    EXPECT_TRUE(screen.contains(alert.topLeft()));
}

} // namespace
