// A whole session driven through the main window's controls and menu items, on the simulated reader
// loaded with the sample deck, with recorded dialogs.
#include "Console.h"
#include "simulated_deck.h"
#include "ZazozidWindow.h"
#include "test_app_support.h"
#include "ui_MainWindow.h"
#include "usbControle.h"

#include "operation_queue.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include "line_view.h"
#include <QStatusBar>

namespace {

class WindowSession : public zztest::AppEnv {
protected:
    void SetUp() override {
        AppEnv::SetUp();
        samplePath = tvcore::Bundle::main().pathForResource(QStringLiteral("hello"), QStringLiteral("brt"),
                                                            QStringLiteral("samples"));
        ASSERT_FALSE(samplePath.isEmpty());
        QString error;
        ASSERT_TRUE(simreader::loadDeck(samplePath, &sample, &error)) << error.toStdString();
        program = std::make_unique<zazozidapp::Program>();
        program->controller().setTerminateHandler([this] { ++terminations; });
    }
    void TearDown() override {
        program.reset();
        AppEnv::TearDown();
    }
    Ui::ZazozidMainWindow& w() { return program->window().ui(); }
    card::usbControle& c() { return program->controller(); }
    QString shown() { return program->console().lineView()->toPlainText(); }
    qsizetype cards() { return program->console().core().wholeCards(); }
    void waitIdle() {
        ASSERT_TRUE(testsupport::waitUntil([&] { return !c().enCours() && c().queue()->isIdle(); }));
    }
    static tvgui::RecordingUiHost::PanelAnswer answer(const QString& path) {
        tvgui::RecordingUiHost::PanelAnswer a;
        a.path = path;
        return a;
    }

    QString samplePath;
    QList<simreader::SimCard> sample;
    std::unique_ptr<zazozidapp::Program> program;
    int terminations = 0;
};

// Reader > Read card and Reader > Read the deck are the window's two modes: the menu item sets the mode
// the window shows and reads. The count of the run and of the deck agree with the card panel, in the
// right number in both languages.
TEST_F(WindowSession, ReaderMenuReadsACardOrTheDeckAndTheCountsAgree) {
    usbsim::plugCardBoard(sample, 0);
    program->start();
    c().testPresent();
    EXPECT_EQ(w().act_lire->text(), text("win_aLire"));
    ASSERT_NE(program->readDeckAction(), nullptr);
    EXPECT_EQ(program->readDeckAction()->text(), text("win_aLirePaquet"));
    EXPECT_TRUE(w().m_lecteur->actions().contains(program->readDeckAction()));

    w().r_paquet->setChecked(true);
    w().act_lire->trigger();
    waitIdle();
    EXPECT_TRUE(w().r_une->isChecked());
    EXPECT_EQ(cards(), 1);
    EXPECT_TRUE(w().o_compte->text().startsWith(QStringLiteral("1 card read \u00B7 1 in the deck")))
        << w().o_compte->text().toStdString();

    program->readDeckAction()->trigger();
    waitIdle();
    EXPECT_TRUE(w().r_paquet->isChecked());
    EXPECT_EQ(cards(), sample.size());
    EXPECT_TRUE(w().o_compte->text().startsWith(
        QStringLiteral("%1 cards read \u00B7 %2 in the deck").arg(sample.size() - 1).arg(sample.size())))
        << w().o_compte->text().toStdString();
    // A run quicker than the meter's first measure still read its cards at some rate: never "0 a minute".
    EXPECT_FALSE(w().o_compte->text().endsWith(QStringLiteral(" 0 a minute")))
        << w().o_compte->text().toStdString();

    const struct {
        const char* lang;
        qint64 n;
        const char* said;
    } rows[] = {{"en", 0, "0 cards read"}, {"en", 1, "1 card read"}, {"en", 2, "2 cards read"},
                {"fr", 0, "0 carte lue"},  {"fr", 1, "1 carte lue"}, {"fr", 2, "2 cartes lues"}};
    for (const auto& row : rows) {
        tvcore::Bundle::main().setLanguage(QLatin1String(row.lang));
        EXPECT_EQ(card::usbControle::cardsReadText(row.n), QString::fromUtf8(row.said)) << row.lang << row.n;
    }
    tvcore::Bundle::main().setLanguage(QStringLiteral("en"));
}

// A card lost in a fault stays missing until the operator says it is back (Reader menu) or the deck is
// cleared; meanwhile an empty hopper never says that all cards have been read.
TEST_F(WindowSession, ALostCardStaysMissingUntilTheOperatorSaysItIsBack) {
    usbsim::CardBoard& board = usbsim::plugCardBoard(sample, 0);
    board.shortReplyAt(4, 10); // the second card's reply
    program->start();
    c().testPresent();
    QAction* back = program->cardsBackAction();
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isEnabled());
    program->readDeckAction()->trigger();
    waitIdle();
    EXPECT_EQ(program->console().missingCards(), QList<qint64>{2});
    EXPECT_TRUE(back->isEnabled());
    w().act_lire->trigger(); // one card
    waitIdle();
    ui.alerts.clear();
    program->readDeckAction()->trigger();
    waitIdle();
    EXPECT_EQ(cards(), sample.size() - 1);
    EXPECT_FALSE(informatives().join(u'|').contains(text("M6B7")));
    EXPECT_TRUE(informatives().join(u'|').contains(text("M6manque").arg(2)));
    back->trigger();
    EXPECT_TRUE(program->console().missingCards().isEmpty());
    EXPECT_FALSE(back->isEnabled());
}

TEST_F(WindowSession, ReadShowSaveClearRereadAndQuit) {
    usbsim::CardBoard& board = usbsim::plugCardBoard(sample, 0);
    program->start();
    c().testPresent();
    EXPECT_EQ(program->window().windowTitle(),
              text("win_titre") + QStringLiteral(" \u2014 ") + text("win_nonSauve"));
    EXPECT_EQ(w().o_lire->text(), text("win_lire"));
    EXPECT_EQ(w().o_etat->text(), text("lectoui"));
    EXPECT_TRUE(w().r_une->isChecked());

    // One card per Read.
    w().o_lire->click();
    waitIdle();
    EXPECT_EQ(cards(), 1);
    EXPECT_TRUE(shown().startsWith("ZAZOZID SAMPLE DECK")) << shown().toStdString();
    EXPECT_TRUE(ui.alerts.isEmpty());

    // The rest of the deck, until the hopper runs empty.
    w().r_paquet->click();
    w().o_lire->click();
    waitIdle();
    EXPECT_EQ(cards(), sample.size());
    EXPECT_EQ(informatives(), QStringList{text("M6B7")});
    EXPECT_TRUE(shown().contains("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789"));
    EXPECT_TRUE(w().o_compte->text().contains(QString::number(sample.size() - 1)))
        << w().o_compte->text().toStdString();
    EXPECT_TRUE(w().act_lire->isEnabled());
    EXPECT_FALSE(w().act_stop->isEnabled());
    EXPECT_EQ(board.cardsLeft(), 0);

    // Hexadecimal display and back: column 1 of the first card is Z, rows 0 and 9.
    w().o_hexa->click();
    EXPECT_TRUE(shown().startsWith("201 ")) << shown().left(40).toStdString();
    w().o_hexa->click();
    EXPECT_TRUE(shown().startsWith("ZAZOZID"));

    // Save as a raw capture: the sample's bytes come back.
    const QString saved = dir.filePath("deck.brt");
    ui.answers.append(answer(saved));
    w().act_sauver->trigger();
    QFile out(saved), in(samplePath);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), in.readAll());

    w().act_effacer->trigger();
    EXPECT_EQ(cards(), 0);
    EXPECT_TRUE(shown().isEmpty());
    ui.answers.append(answer(saved));
    w().act_relire->trigger();
    EXPECT_EQ(cards(), sample.size());
    EXPECT_TRUE(shown().startsWith("ZAZOZID SAMPLE DECK"));

    // Help, as in the tape program: its own menu, its own guide.
    EXPECT_EQ(w().act_laide->text(), text("win_aLaide"));
    w().act_laide->trigger();
    ASSERT_EQ(ui.opened.size(), 1);
    EXPECT_TRUE(ui.opened[0].toLocalFile().endsWith(QStringLiteral("laide/index.html")));

    // The table shown as test cards is shown apart: made-up cards never join the deck.
    w().act_lirCod->trigger();
    EXPECT_EQ(cards(), sample.size());

    // Quitting from the menu: the re-read cards are kept in the file they came from, so nothing is asked;
    // the window closes and the program ends.
    ui.alerts.clear();
    w().act_quitter->trigger();
    EXPECT_TRUE(ui.alerts.isEmpty());
    EXPECT_FALSE(program->window().isVisible());
    EXPECT_EQ(terminations, 1);
}

// A fast run's cards reach the view at a display rate, many at a time; when the run has ended the view
// shows exactly the rendering of the whole deck, card after card.
TEST_F(WindowSession, ViewAfterAFastRunIsTheRenderedDeck) {
    QList<simreader::SimCard> deck;
    for (int i = 0; i < 3000; ++i) {
        simreader::SimCard c{};
        for (int col = 0; col < 80; ++col)
            c[size_t(col)] = uint16_t(0x800 >> ((i + col) % 12));
        deck.append(c);
    }
    usbsim::plugCardBoard(deck, 0);
    program->start();
    c().testPresent();
    w().r_paquet->click();
    w().o_lire->click();
    waitIdle();
    ASSERT_EQ(cards(), deck.size());
    const QString live = shown();
    program->console().faitTexte(); // the deck rendered again from its cards alone
    EXPECT_EQ(live, program->console().core().montrer());
    EXPECT_EQ(live.count(QLatin1Char('\n')), deck.size());
}

TEST_F(WindowSession, ClosingAndQuittingAreRefusedDuringARun) {
    usbsim::CardBoard& board = usbsim::plugCardBoard(sample, 0);
    board.setNotReady(true);
    program->start();
    c().testPresent();
    w().r_paquet->click();
    zztest::onFirstSleep = [this] {
        tvcore::performOnMainThreadAndWait([this] {
            EXPECT_FALSE(w().act_lire->isEnabled());
            EXPECT_TRUE(w().act_stop->isEnabled());
            EXPECT_FALSE(program->window().close());
            EXPECT_TRUE(program->window().isVisible());
            EXPECT_EQ(program->window().statusBar()->currentMessage(), text("win_refusQuit"));
            w().act_quitter->trigger();
            EXPECT_TRUE(program->window().isVisible());
            w().act_stop->trigger();
        });
    };
    w().o_lire->click();
    waitIdle();
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(cards(), 1);
    EXPECT_EQ(informatives(), QStringList{text("M6B8")});

    ui.alertAnswer = 2; // the card read need not be kept
    EXPECT_TRUE(program->window().close());
    EXPECT_EQ(terminations, 1);
}

} // namespace
