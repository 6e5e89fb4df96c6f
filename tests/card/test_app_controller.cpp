// The card program's controller against the simulated reader: start-up, runs in both modes, the
// alarms the operator sees, stop, unplug, the reader commands, the code-table commands and the rules for
// quitting.
#include "Console.h"
#include "bare_card_window.h"
#include "test_app_support.h"
#include "usbControle.h"

#include "main_thread.h"
#include "operation_queue.h"
#include "wait.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

namespace {

using zztest::AppEnv;

tvgui::RecordingUiHost::PanelAnswer answer(const QString& path) {
    tvgui::RecordingUiHost::PanelAnswer a;
    a.path = path;
    return a;
}

class Controller : public AppEnv {
protected:
    void SetUp() override {
        AppEnv::SetUp();
        window = testsupport::makeBareCardWindow();
        window->outlets.o_console = &console;
        controller = std::make_unique<card::usbControle>(window->outlets);
        controller->setTerminateHandler([this] { ++terminations; });
        // The bare widgets are wired the way the real window wires its controls.
        card::usbControle* c = controller.get();
        QObject::connect(window->outlets.o_lire, &QAbstractButton::clicked, c, [c] { c->a_lire(); });
        QObject::connect(window->outlets.o_stop, &QAbstractButton::clicked, c, [c] { c->a_stop(); });
        QObject::connect(window->outlets.o_hexa, &QAbstractButton::clicked, c, [c] { c->a_hexa(); });
    }
    void TearDown() override {
        controller.reset();
        window.reset();
        AppEnv::TearDown();
    }

    usbsim::CardBoard& plug(int cards) { return usbsim::plugCardBoard(zztest::deck(cards), 0); }

    void start() {
        controller->awakeFromNib();
        controller->applicationDidFinishLaunching();
        // The first presence poll, half a second after start-up.
        controller->testPresent();
    }
    void setMode(int column) { window->outlets.o_paquet->button(column)->setChecked(true); }
    // Presses Read and waits until the run is over (alerts are answered by the recording host).
    void readAndWait() {
        window->outlets.o_lire->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !controller->enCours(); }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return controller->queue()->isIdle(); }));
    }
    qsizetype cards() const { return console.core().wholeCards(); }
    QByteArray deckCard(int i) const { return console.core().paquets().mid(i * 160, 160); }
    static QByteArray bytes(const usbsim::Card& c) {
        return QByteArray(reinterpret_cast<const char*>(c.data()), 160);
    }
    bool idleControls() const {
        return window->outlets.o_lire->isEnabled() && !window->outlets.o_stop->isEnabled();
    }

    card::Console console;
    std::unique_ptr<testsupport::BareCardWindow> window;
    std::unique_ptr<card::usbControle> controller;
    int terminations = 0;
};

TEST(AlarmKeys, FirstMatchingRowOfTheTableWins) {
    const struct {
        unsigned bitmap;
        bool lues;
        const char* key;
    } rows[] = {
        {0x000, false, ""},     {0x041, false, "M6B6"}, {0x018, true, "M6B7"},  {0x018, false, "M6B4"},
        {0x003, false, "M6B1"}, {0x005, false, "M6B2"}, {0x101, true, "M6B8"},  {0x001, false, "M6B0"},
        {0x028, false, "M6B5"}, {0x088, false, "M6B3"}, {0x008, false, "M6B3"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bitmap);
        EXPECT_EQ(card::alarmKey(r.bitmap, r.lues), QString::fromLatin1(r.key));
    }
}

TEST_F(Controller, StartupWithoutReaderWarnsOnceAndRefusesRead) {
    start();
    EXPECT_EQ(informatives(), QStringList{text("M6B6")});
    EXPECT_EQ(messages(), QStringList{text("defoTitre")});
    EXPECT_FALSE(controller->present());
    EXPECT_EQ(window->outlets.o_etat->text(), text("lectnon"));
    EXPECT_TRUE(idleControls());

    window->outlets.o_lire->click();
    ASSERT_EQ(ui.alerts.size(), 2);
    // The short alert form: the looked-up text is the alert's title, with the reader's icon.
    EXPECT_EQ(ui.alerts[1].message, text("erreur05"));
    EXPECT_EQ(ui.alerts[1].informative, QString(" "));
    EXPECT_FALSE(ui.alerts[1].icon.isNull());
    EXPECT_FALSE(controller->enCours());
    EXPECT_TRUE(idleControls());
}

TEST_F(Controller, ReaderPluggedAfterStartupIsUsableForTheNextRun) {
    start();
    ASSERT_FALSE(isM600Open());
    plug(2);
    controller->testPresent();
    EXPECT_TRUE(controller->present());
    EXPECT_EQ(window->outlets.o_etat->text(), text("lectoui"));
    setMode(0);
    readAndWait();
    EXPECT_EQ(cards(), 1);
    EXPECT_EQ(deckCard(0), bytes(zztest::punchedCard(0)));
    EXPECT_EQ(informatives(), QStringList{text("M6B6")}); // only the start-up warning
}

TEST_F(Controller, SingleCardModeReadsOneCardPerRead) {
    plug(3);
    start();
    EXPECT_TRUE(ui.alerts.isEmpty());
    setMode(0);
    readAndWait();
    EXPECT_EQ(cards(), 1);
    EXPECT_TRUE(ui.alerts.isEmpty());
    EXPECT_TRUE(idleControls());
    readAndWait();
    EXPECT_EQ(cards(), 2);
    EXPECT_EQ(deckCard(1), bytes(zztest::punchedCard(1)));
    EXPECT_EQ(controller->cardsRead(), 1);
    EXPECT_TRUE(ui.alerts.isEmpty());
}

TEST_F(Controller, ContinuousModeEndsOnHopperEmptyAfterCardsElseAtTheFirstPass) {
    const int n = 120;
    usbsim::CardBoard& board = plug(n);
    start();
    setMode(1);
    readAndWait();
    ASSERT_EQ(cards(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(deckCard(i), bytes(zztest::punchedCard(i))) << "card " << i;
    EXPECT_EQ(informatives(), QStringList{text("M6B7")});
    EXPECT_EQ(controller->cardsRead(), n);
    EXPECT_TRUE(idleControls());
    EXPECT_TRUE(controller->present());

    // The hopper is empty: the alarm now comes at the first pass of the run.
    readAndWait();
    EXPECT_EQ(informatives(), (QStringList{text("M6B7"), text("M6B4")}));
    EXPECT_EQ(cards(), n);

    board.addCards(zztest::deck(1));
    readAndWait();
    EXPECT_EQ(cards(), n + 1);
    EXPECT_EQ(informatives().last(), text("M6B7"));
}

TEST_F(Controller, NotReadyReaderIsResetThenRead) {
    usbsim::CardBoard& board = plug(3);
    board.setNotReady(true);
    start();
    setMode(1);
    readAndWait();
    EXPECT_EQ(board.resets(), 1);
    EXPECT_EQ(zztest::sleeps.load(), 8);
    EXPECT_EQ(cards(), 3);
    EXPECT_EQ(informatives(), QStringList{text("M6B7")});
}

TEST_F(Controller, UnplugDuringARunEndsItAndShowsTheReaderGone) {
    usbsim::CardBoard& board = plug(10);
    board.failAt(7, usbsim::Fault::Unplug); // the fourth pass's alarm read
    start();
    setMode(1);
    readAndWait();
    EXPECT_EQ(cards(), 3);
    EXPECT_EQ(informatives(), QStringList{text("M6B6")});
    EXPECT_FALSE(controller->present());
    EXPECT_EQ(window->outlets.o_etat->text(), text("lectnon"));
    EXPECT_TRUE(idleControls());

    // Plugged back: the next run goes on with the cards left.
    usbsim::replug(board);
    controller->testPresent();
    readAndWait();
    EXPECT_EQ(cards(), 10);
    // The first exchange of the handle from before the unplug failed and was retried: said, not hidden.
    EXPECT_TRUE(informatives().last().startsWith(text("M6B7"))) << qPrintable(informatives().last());
}

// A card that went through the reader while its columns did not arrive is named with what to do, and a
// later run's empty hopper is not said to mean that all cards were read; a failure retried without loss is
// said as such, not as an error.
TEST_F(Controller, ALostCardIsNamedAndTheHopperNeverSaysAllWereRead) {
    usbsim::CardBoard& board = plug(5);
    board.shortReplyAt(4, 10); // the second card's reply
    start();
    setMode(1);
    readAndWait();
    EXPECT_EQ(cards(), 1);
    ASSERT_FALSE(informatives().isEmpty());
    EXPECT_TRUE(informatives().last().contains(text("M6perdue").arg(2))) << qPrintable(informatives().last());

    // Read on without putting it back, one card then the rest: the hopper empties, but the card is still
    // missing, and the saved deck's record keeps it.
    setMode(0);
    readAndWait();
    EXPECT_EQ(cards(), 2);
    setMode(1);
    readAndWait();
    EXPECT_EQ(cards(), 4);
    EXPECT_TRUE(informatives().last().startsWith(text("M6manque").arg(2)))
        << qPrintable(informatives().last());
    EXPECT_FALSE(informatives().last().contains(text("M6B7")));
    EXPECT_EQ(console.missingCards(), QList<qint64>{2});
    const QString saved = dir.filePath(QStringLiteral("deck.brt"));
    ASSERT_TRUE(console.saveTo(saved));
    QFile record(saved + QStringLiteral(".json"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray json = record.readAll();
    EXPECT_TRUE(json.contains("\"cards missing\"")) << json.constData();
    EXPECT_TRUE(json.contains("M6manque")) << json.constData();
    EXPECT_FALSE(json.contains("M6B7")) << json.constData();

    // The operator says it is back in front of the hopper: the next emptied hopper means what it says.
    console.missingCardsBack();
    board.addCards(zztest::deck(2));
    board.failAt(board.counters().writes + 2, usbsim::Fault::Timeout); // the next card, retried
    readAndWait();
    EXPECT_EQ(cards(), 6);
    EXPECT_TRUE(informatives().last().startsWith(text("M6B7")));
    EXPECT_TRUE(informatives().last().contains(text("M6repris").arg(1))) << qPrintable(informatives().last());
}

TEST_F(Controller, StopDuringARunKeepsTheCardInProgressThenReadsOnNormally) {
    usbsim::CardBoard& board = plug(6);
    board.setNotReady(true);
    start();
    setMode(1);
    // The operator presses Stop while the reader is being waited for after its reset.
    zztest::onFirstSleep = [this] {
        tvcore::performOnMainThreadAndWait([this] {
            EXPECT_TRUE(controller->enCours());
            EXPECT_FALSE(window->outlets.o_lire->isEnabled());
            ASSERT_TRUE(window->outlets.o_stop->isEnabled());
            window->outlets.o_stop->click();
            // Closing and quitting are refused meanwhile.
            EXPECT_FALSE(controller->windowShouldClose(window->outlets.o_fenetre));
            EXPECT_FALSE(controller->applicationShouldTerminate());
            controller->terminate();
        });
    };
    readAndWait();
    EXPECT_EQ(cards(), 1);
    EXPECT_EQ(deckCard(0), bytes(zztest::punchedCard(0)));
    EXPECT_EQ(informatives(), QStringList{text("M6B8")});
    EXPECT_TRUE(idleControls());
    EXPECT_EQ(terminations, 0);

    readAndWait();
    EXPECT_EQ(cards(), 6);
    EXPECT_EQ(informatives().last(), text("M6B7"));
    EXPECT_TRUE(controller->applicationShouldTerminate());
    controller->terminate();
    EXPECT_EQ(terminations, 1);
}

TEST_F(Controller, HexaSwitchDuringARunWaitsForTheNextSwitch) {
    usbsim::CardBoard& board = plug(2);
    board.setNotReady(true);
    start();
    setMode(1);
    zztest::onFirstSleep = [this] {
        tvcore::performOnMainThreadAndWait([this] { window->outlets.o_hexa->click(); });
    };
    readAndWait();
    EXPECT_TRUE(window->outlets.o_hexa->isChecked());
    EXPECT_FALSE(controller->hexa());
    EXPECT_FALSE(console.core().lhexa());
    window->outlets.o_hexa->click();
    window->outlets.o_hexa->click();
    EXPECT_TRUE(controller->hexa());
    EXPECT_TRUE(console.core().lhexa());
}

TEST_F(Controller, AlarmQueryAndResetCommands) {
    usbsim::CardBoard& board = plug(1);
    start();
    controller->a_alarmes();
    EXPECT_TRUE(ui.alerts.isEmpty()); // cards in the hopper: nothing to report

    setMode(1);
    readAndWait(); // empties the hopper
    ui.alerts.clear();
    controller->a_alarmes();
    ASSERT_EQ(ui.alerts.size(), 1);
    EXPECT_EQ(ui.alerts[0].informative, text("erreur02"));
    EXPECT_EQ(ui.alerts[0].message, text("defoTitre"));
    EXPECT_FALSE(ui.alerts[0].icon.isNull());

    const int resets = board.resets();
    EXPECT_TRUE(controller->lues());
    controller->a_nerror();
    EXPECT_EQ(board.resets(), resets + 1);
    EXPECT_FALSE(controller->lues());

    usbsim::unplug(board);
    controller->testPresent();
    ui.alerts.clear();
    controller->a_nerror();
    ASSERT_EQ(ui.alerts.size(), 1);
    EXPECT_EQ(ui.alerts[0].message, text("erreur07"));
    EXPECT_EQ(board.resets(), resets + 1);
}

TEST_F(Controller, HelpOpensTheGuideInTheReadersLanguage) {
    start();
    controller->a_laide();
    ASSERT_EQ(ui.opened.size(), 1);
    EXPECT_TRUE(ui.opened[0].toLocalFile().endsWith(QStringLiteral("zazozid/laide/index.html")))
        << ui.opened[0].toString().toStdString();
    tvcore::Bundle::main().setLanguage(QStringLiteral("fr"));
    controller->a_laide();
    tvcore::Bundle::main().setLanguage(QString());
    ASSERT_EQ(ui.opened.size(), 2);
    EXPECT_TRUE(ui.opened[1].toLocalFile().endsWith(QStringLiteral("zazozid/laide/fr.html")));
}

TEST_F(Controller, CodeTableCommands) {
    plug(1);
    start();
    const QString ibm029 = card::usbControle::defaultTablePath();
    ASSERT_EQ(controller->cheminCode(), ibm029);
    const QString name029 = console.displayName();

    // Cancelled choice: nothing changes, but the settings are written.
    tvcore::Defaults::standard().clear();
    controller->a_codeChange();
    ASSERT_EQ(ui.panels.size(), 1);
    EXPECT_EQ(ui.panels[0].message, text("Ficode"));
    EXPECT_EQ(ui.panels[0].startFolder, QFileInfo(ibm029).absolutePath()) << "the shipped tables' folder";
    // ... shown without the program's own folders, its filter and its files' type named, as in Tarvel.
    EXPECT_EQ(ui.panels[0].filesOnlyIn, tvcore::Bundle::main().resourceFolder());
    EXPECT_EQ(ui.panels[0].nameFilters, QStringList{text("filtreChoix").arg("*.code")});
    EXPECT_FALSE(ui.panels[0].nameFilters[0].startsWith(u'(')) << "a named filter";
    EXPECT_EQ(ui.panels[0].fileTypeName, text("typeTable"));
    EXPECT_EQ(controller->cheminCode(), ibm029);
    EXPECT_EQ(tvcore::Defaults::standard().stringForKey("cheminCode"), ibm029);
    EXPECT_FALSE(controller->enCours());

    // A file that is not a table: the alert names it, the previous table comes back.
    const QString bad = dir.filePath("broken.code");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a table");
    f.close();
    ui.answers.append(answer(bad));
    controller->a_codeChange();
    ASSERT_EQ(ui.alerts.size(), 1);
    EXPECT_TRUE(ui.alerts[0].informative.contains("broken.code")) << ui.alerts[0].informative.toStdString();
    EXPECT_FALSE(ui.alerts[0].informative.contains("%@"));
    EXPECT_EQ(controller->cheminCode(), ibm029);
    EXPECT_EQ(console.displayName(), name029);

    // Another table loads and is remembered; the built-in one comes back on request.
    const QString other = tvcore::Bundle::main().pathForResource("EBCDIC.code");
    ASSERT_FALSE(other.isEmpty());
    ui.answers.append(answer(other));
    controller->a_codeChange();
    EXPECT_EQ(controller->cheminCode(), other);
    EXPECT_EQ(tvcore::Defaults::standard().stringForKey("cheminCode"), other);
    EXPECT_NE(console.displayName(), name029);
    controller->a_ibm029();
    EXPECT_EQ(controller->cheminCode(), ibm029);
    EXPECT_EQ(console.displayName(), name029);

    // Showing the table shows its test cards, apart from the deck.
    controller->a_lirCod();
    EXPECT_EQ(cards(), 0);
    EXPECT_FALSE(controller->enCours());
}

TEST_F(Controller, EndingClosesTheReaderAndStoresTheSettings) {
    plug(2);
    start();
    ASSERT_TRUE(isM600Open());
    window->outlets.o_paquet->button(1)->setChecked(true);
    EXPECT_TRUE(controller->windowShouldClose(window->outlets.o_fenetre));
    controller->windowWillClose(window->outlets.o_fenetre);
    EXPECT_EQ(terminations, 1);
    controller->applicationWillTerminate();
    EXPECT_FALSE(isM600Open());
    EXPECT_FALSE(controller->timer()->isActive());
    EXPECT_EQ(tvcore::Defaults::standard().integerForKey("paquet"), 1);
}

TEST_F(Controller, EndingDuringARunLeavesNoHandoffWaiting) {
    // A long deck read as fast as possible; the program ends without handling any pass.
    plug(2000);
    start();
    setMode(1);
    window->outlets.o_lire->click();
    ASSERT_TRUE(controller->enCours());
    controller->applicationWillTerminate();
    EXPECT_TRUE(controller->queue()->isIdle());
    EXPECT_FALSE(isM600Open());
}

TEST_F(Controller, DestroyedDuringARunWaitsForItsHandoffs) {
    usbsim::CardBoard& board = plug(2000);
    start();
    setMode(1);
    window->outlets.o_lire->click();
    ASSERT_TRUE(controller->enCours());
    {
        // A hand-off left waiting for the main thread would hold the destructor for ever.
        testsupport::Deadline deadline(std::chrono::seconds(20), "the controller's destructor during a run");
        controller.reset();
    }
    // The run stopped after its pass instead of reading the deck to its end, and with its threads gone no
    // card reaches the console any more.
    EXPECT_GT(board.cardsLeft(), 0);
    const qsizetype shown = cards();
    const int read = board.cardReads();
    tvcore::serveMainThreadHandoffs();
    QCoreApplication::processEvents();
    EXPECT_EQ(cards(), shown);
    EXPECT_EQ(board.cardReads(), read);
}

} // namespace

namespace {

// Closing the main window (Quit and the close box both come here) with cards read since the last save
// asks first. Rows: the button pressed, and for Save the name given to the save panel (empty: cancelled).
struct UnsavedCase {
    const char* name;
    int button; // 0 Save, 1 Cancel, 2 Don't Save
    const char* saveAs;
    bool closes;
};

void PrintTo(const UnsavedCase& c, std::ostream* os) {
    *os << c.name;
}

class QuitWithUnsavedCards : public Controller, public ::testing::WithParamInterface<UnsavedCase> {};

TEST_P(QuitWithUnsavedCards, AsksAndClosesOnlyWhenTheCardsAreSafeOrGivenUp) {
    const UnsavedCase& row = GetParam();
    plug(2);
    start();
    setMode(1);
    readAndWait();
    ASSERT_EQ(cards(), 2);
    ui.alerts.clear(); // the hopper-empty message of the run
    ui.alertAnswer = row.button;
    const QString saveAs = QString::fromLatin1(row.saveAs);
    if (!saveAs.isEmpty()) ui.answers.append(answer(dir.filePath(saveAs)));
    EXPECT_EQ(controller->windowShouldClose(window->outlets.o_fenetre), row.closes);
    ASSERT_GE(ui.alerts.size(), 1);
    EXPECT_EQ(ui.alerts[0].message, text("sauverQuit"));
    EXPECT_EQ(ui.alerts[0].buttons, (QStringList{text("bSauver"), text("bAnnuler"), text("bPerdre")}));
    EXPECT_EQ(ui.panels.size(), row.button == 0 ? 1 : 0);
    if (!saveAs.isEmpty()) {
        EXPECT_EQ(QFileInfo(dir.filePath(saveAs)).size(), 2 * 320);
    }
    EXPECT_EQ(cards(), 2) << "nothing is thrown away on the way";
    // Once saved, nothing more is asked.
    if (!saveAs.isEmpty()) {
        ui.alerts.clear();
        EXPECT_TRUE(controller->windowShouldClose(window->outlets.o_fenetre));
        EXPECT_TRUE(ui.alerts.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Card, QuitWithUnsavedCards,
                         ::testing::Values(UnsavedCase{"SaveThenClose", 0, "kept.brt", true},
                                           UnsavedCase{"SaveCancelledKeepsTheWindow", 0, "", false},
                                           UnsavedCase{"CancelKeepsTheWindow", 1, "", false},
                                           UnsavedCase{"DontSaveCloses", 2, "", true}),
                         [](const ::testing::TestParamInfo<UnsavedCase>& tested) {
                             return std::string(tested.param.name);
                         });

} // namespace
