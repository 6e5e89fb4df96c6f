// The tape controller on the simulated board: absent, idle and reading states, what a reading leaves in the
// console, stopping, device errors, the alarms and the rules for ending.
#include "controller_fixture.h"

#include "notification_center.h"

#include <QAbstractButton>
#include <QFile>
#include <QButtonGroup>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

#include "test_files.h"

using namespace controllertest;

namespace {

QByteArray repeat(char c, int n) {
    return QByteArray(n, c);
}

QByteArray textTape(int n) {
    QByteArray t;
    for (int i = 0; i < n; ++i)
        t.append(char('A' + i % 26));
    return t;
}

bool idleControls(const TapeOutlets& o) {
    return o.o_lire->isEnabled() && o.r_code->isEnabled() && o.r_hexa->isEnabled() && o.r_sens->isEnabled() &&
           o.o_combien->button(0)->isEnabled() == !o.r_hexa->isChecked() && !o.o_aret->isEnabled();
}

bool readingControls(const TapeOutlets& o) {
    return !o.o_lire->isEnabled() && !o.r_code->isEnabled() && !o.r_hexa->isEnabled() &&
           !o.r_sens->isEnabled() && !o.o_combien->button(1)->isEnabled() && o.o_aret->isEnabled();
}

tvcore::Notification batch(qint64 module, const QByteArray& frames) {
    return {tarvelnotif::name,
            {{tarvelnotif::module, module},
             {tarvelnotif::nbre, qint64(frames.size())},
             {tarvelnotif::donet, frames}}};
}

TEST_F(ControllerTest, AbsentBoardAtStartShowsItsAlarmAndRefusesReadings) {
    launch();
    EXPECT_FALSE(app->present());
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0].message, text("defoTitre"));
    EXPECT_EQ(host.alerts[0].informative, text("erreur04"));
    EXPECT_EQ(host.alerts[0].buttons, (QStringList{text("Ok"), text("quit")}));
    EXPECT_EQ(o().o_etat->text(), text("lectnon"));
    EXPECT_EQ(o().o_etat->palette().color(QPalette::WindowText), QColor(Qt::red));

    app->a_lire();
    EXPECT_FALSE(app->enCours());
    ASSERT_EQ(host.alerts.size(), 2);
    EXPECT_EQ(host.alerts[1].message, text("erreur05"));
    EXPECT_TRUE(idleControls(o()));
    EXPECT_TRUE(stop.load());

    // The board arrives: the next poll opens it and the status line turns black.
    QList<bool> presence;
    QObject::connect(app.get(), &AppDelegate::presenceChanged, [&](bool p) { presence << p; });
    plug(textTape(10));
    app->testPresent();
    EXPECT_TRUE(app->present());
    EXPECT_EQ(o().o_etat->text(), text("lectoui"));
    EXPECT_EQ(o().o_etat->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(presence, QList<bool>{true});
    EXPECT_EQ(host.alerts.size(), 2);
}

struct ReadCase {
    const char* name;
    bool binary;
    QByteArray tape;
    int captured; // frames of the tape the console must hold
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ControllerReads : public ControllerTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ControllerReads, ReadingFillsTheConsoleUpToTheBlankLeaderAndReturnsToIdle) {
    const ReadCase& c = GetParam();
    plug(c.tape);
    launch();
    ASSERT_TRUE(app->present());
    EXPECT_TRUE(idleControls(o()));
    o().r_hexa->setChecked(c.binary);
    o().o_b00->setChecked(true);
    o().o_C00->setText(QStringLiteral("6"));
    QList<bool> states;
    QObject::connect(app.get(), &AppDelegate::readingStateChanged, [&](bool running) { states << running; });

    app->a_lire();
    EXPECT_TRUE(app->enCours());
    EXPECT_TRUE(readingControls(o()));
    ASSERT_TRUE(readingEnds());
    EXPECT_TRUE(idleControls(o()));
    EXPECT_EQ(console->core().brut(), c.tape.left(c.captured));
    EXPECT_EQ(app->framesRead(), c.captured);
    EXPECT_EQ(states, (QList<bool>{true, false}));
    EXPECT_TRUE(host.alerts.isEmpty());
    // Idle again, the poll checks the bus itself.
    app->testPresent();
    EXPECT_TRUE(app->present());
}

INSTANTIATE_TEST_SUITE_P(
    Tape, ControllerReads,
    ::testing::Values(
        // LF (the default stop class) does not end a binary reading; the leader does, with its whole reply.
        ReadCase{"binary", true, textTape(40) + "\n" + textTape(9) + repeat(0, 8) + textTape(30), 64},
        // Character reading ends on the line feed.
        ReadCase{"character_stop_code", false, textTape(40) + "\n" + textTape(9) + repeat(0, 8), 41},
        ReadCase{"character_leader", false, textTape(20) + repeat(0, 8) + textTape(5), 26}),
    [](const ::testing::TestParamInfo<ReadCase>& tested) { return std::string(tested.param.name); });

TEST_F(ControllerTest, StopRequestEndsTheReadingWithEveryFrameRead) {
    const QByteArray tape = textTape(100);
    usbsim::TapeBoard& board = plug(tape);
    launch();
    o().o_bIdle->setChecked(false); // only the operator ends this reading
    app->a_lire();
    // The tape has run out: every frame reaches the console before the operator stops the reading.
    ASSERT_TRUE(waitUntil([&] { return board.position() == 100 && app->framesRead() == 100; }));
    EXPECT_TRUE(app->enCours());
    app->a_aret();
    EXPECT_TRUE(idleControls(o()));
    ASSERT_TRUE(readingEnds());
    EXPECT_EQ(console->core().brut(), tape);
    EXPECT_EQ(app->finLecture(), text("fin_lecture").arg(text("fin_demande")));
}

TEST_F(ControllerTest, TapeWithoutTrailingLeaderEndsByItselfAsTheTapesEnd) {
    // A blank leader in the middle ends the first reading; the second reads the rest, and with no leader
    // after its last frame the silence of the board is the tape's end. The status line gives each
    // reading's own reason, and never calls the silence a stop request.
    const QByteArray rest = textTape(100);
    plug(textTape(30) + repeat('\0', 20) + rest);
    launch();
    EXPECT_TRUE(o().o_bIdle->isChecked());
    o().o_b00->setChecked(true);
    app->a_lire();
    ASSERT_TRUE(readingEnds());
    EXPECT_EQ(app->finLecture(), text("fin_lecture").arg(text("fin_00")));

    o().o_b00->setChecked(false);
    o().o_Cidle->setText(QStringLiteral("1"));
    app->a_lire();
    ASSERT_TRUE(readingEnds()) << "the reading never ended by itself";
    EXPECT_TRUE(console->core().brut().endsWith(rest));
    const QString why = text("fin_lecture").arg(text("fin_bande").arg(1));
    EXPECT_EQ(app->finLecture(), why);
    EXPECT_TRUE(o().o_etat->text().contains(why)) << qPrintable(o().o_etat->text());
    EXPECT_FALSE(o().o_etat->text().contains(text("fin_demande")));
    EXPECT_TRUE(idleControls(o()));
}

TEST_F(ControllerTest, StopRequestKeepsTheBatchesAlreadyOnTheirWay) {
    // The board delivers far faster than the main thread takes batches: when the stop comes, many batches
    // wait in the queue. Dropping them would leave a hole in the capture.
    const QByteArray tape = textTape(5000);
    plug(tape);
    launch();
    app->a_lire();
    ASSERT_TRUE(waitUntil([&] { return app->framesRead() >= 160; }));
    app->a_aret();
    ASSERT_TRUE(readingEnds());
    const QByteArray got = console->core().brut();
    EXPECT_EQ(got, tape.left(got.size()));
    EXPECT_EQ(got.size(), app->framesRead());
    EXPECT_GT(got.size(), 160);
}

TEST_F(ControllerTest, ReadWhileReadingDoesNothing) {
    plug(textTape(50));
    launch();
    app->a_lire();
    ASSERT_TRUE(app->enCours());
    app->a_test();
    EXPECT_FALSE(app->entest());
    EXPECT_TRUE(readingControls(o()));
    app->a_aret();
    ASSERT_TRUE(readingEnds());
    // One reading only: the capture is the start of the tape, no frame twice.
    const QByteArray got = console->core().brut();
    EXPECT_GE(got.size(), 16);
    EXPECT_EQ(got, textTape(50).left(got.size()));
}

TEST_F(ControllerTest, TestReadingTakesAllChannelsAndIgnoresLeaders) {
    const QByteArray tape = textTape(20) + repeat(0, 30) + textTape(10);
    usbsim::TapeBoard& board = plug(tape);
    launch();
    o().r_hexa->setChecked(false);
    o().o_b00->setChecked(true);
    o().o_C00->setText(QStringLiteral("5"));
    app->a_test();
    ASSERT_TRUE(app->entest());
    ASSERT_TRUE(waitUntil([&] { return app->framesRead() == tape.size(); }));
    EXPECT_EQ(quint8(board.lastRequest()[1]), 16) << "a test reading is a binary reading";
    app->a_aret();
    ASSERT_TRUE(readingEnds());
    EXPECT_EQ(app->framesRead(), tape.size());
    // The board makes a test's frames: the view shows them as a test reading does (all channels, no
    // character column), and the capture does not grow, so there is nothing to save.
    EXPECT_TRUE(console->core().brut().isEmpty());
    EXPECT_FALSE(console->unsaved());
    EXPECT_TRUE(console->viewText().startsWith(QStringLiteral("\n 41 42 43 44 45 46 47 48  ")))
        << qPrintable(console->viewText().left(80));
    EXPECT_FALSE(console->viewText().contains(QStringLiteral("ABCDEFGH")));
    EXPECT_FALSE(console->a_sauver());
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_TRUE((host.alerts[0].message + host.alerts[0].informative).contains(text("erreur06")));
}

TEST_F(ControllerTest, DeviceErrorEndsTheReadingWithoutAlarmAndThePollReopensTheBoard) {
    const QByteArray tape = textTape(200);
    usbsim::TapeBoard& board = plug(tape);
    board.failAt(4, usbsim::Fault::Unplug);
    launch();
    app->a_lire();
    ASSERT_TRUE(readingEnds());
    EXPECT_TRUE(host.alerts.isEmpty());
    EXPECT_EQ(console->core().brut(), tape.left(48));
    EXPECT_EQ(beurk.load(), TARVEL_ERROR_NOT_FOUND);
    EXPECT_TRUE(idleControls(o()));

    app->testPresent();
    EXPECT_FALSE(app->present());
    // Where the reading stopped and what to do about it.
    EXPECT_EQ(o().o_etat->text(), text("lectnon") + QStringLiteral(" · ") +
                                      text("fin_lecture").arg(text("fin_erreur_vers").arg(49)));

    usbsim::replug(board);
    app->testPresent();
    EXPECT_TRUE(app->present());
    // The handle of the first opening was closed before the board was opened again.
    EXPECT_EQ(board.openHandles(), 1);
    EXPECT_EQ(board.counters().opens, board.counters().closes + 1);
    EXPECT_EQ(usbsim::busCounters().invalidHandleUses, 0);
}

TEST_F(ControllerTest, LastBatchEndsTheReadingAndReachesTheConsoleOnlyWithFrames) {
    plug(textTape(10));
    launch();
    app->mainThread_handle(batch(0, textTape(16)));
    EXPECT_TRUE(app->enCours());
    EXPECT_EQ(console->core().brut(), textTape(16));

    app->mainThread_handle(batch(8, QByteArray()));
    EXPECT_FALSE(app->enCours());
    EXPECT_EQ(console->core().brut(), textTape(16));
    EXPECT_TRUE(idleControls(o()));

    app->mainThread_handle(batch(0, "x"));
    app->mainThread_handle(batch(-1, "yz"));
    EXPECT_FALSE(app->enCours());
    EXPECT_EQ(console->core().brut(), textTape(16) + "xyz");
}

TEST_F(ControllerTest, QuitAndCloseAreRefusedDuringAReading) {
    plug(textTape(64));
    launch();
    app->a_lire();
    ASSERT_TRUE(app->enCours());
    EXPECT_FALSE(app->applicationShouldTerminate());
    EXPECT_FALSE(app->windowShouldClose(o().o_fenetre));
    EXPECT_TRUE(app->windowShouldClose(o().o_Prefer));
    app->terminate();
    EXPECT_EQ(terminations, 0);
    EXPECT_NE(handle.load(), nullptr);

    app->a_aret();
    ASSERT_TRUE(readingEnds());
    console->show();
    host.alertAnswer = 2; // the frames read need not be kept
    EXPECT_TRUE(app->windowShouldClose(o().o_fenetre));
    EXPECT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(console->window()->isVisible());
    EXPECT_EQ(handle.load(), nullptr) << "the board is closed at the end";
    EXPECT_TRUE(app->queue()->isIdle());
}

TEST_F(ControllerTest, EndingWhileAReadingRunsStopsItBeforeClosingTheBoard) {
    // The program can be ended from outside (session end): the reading is stopped, its batches handled and
    // only then is the board closed.
    plug(textTape(64));
    launch();
    app->a_lire();
    ASSERT_TRUE(app->enCours());
    app->applicationWillTerminate();
    EXPECT_TRUE(app->queue()->isIdle());
    EXPECT_EQ(handle.load(), nullptr);
    const QByteArray got = console->core().brut();
    EXPECT_EQ(got, textTape(64).left(got.size()));
    EXPECT_EQ(got.size(), app->framesRead());
}

struct AlarmCase {
    unsigned code;
    const char* key; // nullptr: no alarm
};

void PrintTo(const AlarmCase& c, std::ostream* os) {
    *os << c.code;
}

class Alarms : public ControllerTest, public ::testing::WithParamInterface<AlarmCase> {};

TEST_P(Alarms, ErrorCodeGivesItsMessage) {
    plug(textTape(4));
    launch();
    host.alerts.clear();
    EXPECT_FALSE(app->show_alarms(GetParam().code));
    if (GetParam().key == nullptr) {
        EXPECT_TRUE(host.alerts.isEmpty());
    } else {
        ASSERT_EQ(host.alerts.size(), 1);
        EXPECT_EQ(host.alerts[0].informative, text(GetParam().key));
        EXPECT_NE(host.alerts[0].informative, QString::fromLatin1(GetParam().key))
            << "text missing from the table";
    }
    EXPECT_EQ(terminations, 0);
}

INSTANTIATE_TEST_SUITE_P(Tape, Alarms,
                         ::testing::Values(AlarmCase{0, nullptr}, AlarmCase{1, "erreur10"},
                                           AlarmCase{2, "erreur09"}, AlarmCase{3, "erreur03"},
                                           AlarmCase{4, "erreur04"}, AlarmCase{5, "erreur08"},
                                           AlarmCase{6, "erreur07"}, AlarmCase{7, "erreur11"},
                                           AlarmCase{8, "erreur12"}, AlarmCase{9, nullptr},
                                           AlarmCase{200, nullptr}));

TEST_F(ControllerTest, QuitButtonOfAnAlarmEndsTheProgram) {
    host.alertAnswer = 1;
    launch(); // no board: the start-up alarm
    EXPECT_EQ(terminations, 1);
}

TEST(ControllerIdentifiers, ReadAsDecimalHexadecimalOrOctal) {
    struct Row {
        const char* text;
        quint16 value;
        bool ok;
    };
    const Row rows[] = {{"0x1234", 0x1234, true},
                        {"4660", 0x1234, true},
                        {"011064", 0x1234, true},
                        {"0X2a2A", 0x2a2a, true},
                        {" 0xf00d", 0xf00d, true},
                        {"0x12345", 0x2345, true},
                        {"-1", 0xFFFF, true},
                        {"none", 0, false},
                        {"", 0, false},
                        // Only the first 28 characters are read.
                        {"                           7", 7, true},
                        {"                            7", 0, false}};
    for (const Row& r : rows) {
        bool ok = !r.ok;
        EXPECT_EQ(AppDelegate::numIdentifie(QString::fromLatin1(r.text), &ok), r.value) << r.text;
        EXPECT_EQ(ok, r.ok) << r.text;
    }
}

TEST_F(ControllerTest, WhatTheChosenModeIgnoresIsGreyed) {
    launch();
    // The first-run defaults: binary reading, "up to a stop code", LF ticked. Binary reading ignores stop
    // codes, so neither the extent nor the stop classes may look as if they counted.
    ASSERT_TRUE(o().r_hexa->isChecked());
    EXPECT_FALSE(o().o_combien->button(0)->isEnabled());
    EXPECT_FALSE(o().o_bLF->isEnabled());

    const struct {
        const char* name;
        bool binary;
        int column;
        bool extent, stopClasses;
    } rows[] = {{"binary, up to a stop code", true, 0, false, false},
                {"binary, whole tape", true, 1, false, false},
                {"character, up to a stop code", false, 0, true, true},
                {"character, whole tape", false, 1, true, false}};
    for (const auto& r : rows) {
        o().r_hexa->setChecked(r.binary);
        app->a_hexa();
        o().o_combien->button(r.column)->setChecked(true);
        app->a_bloc();
        for (QAbstractButton* b : o().o_combien->buttons())
            EXPECT_EQ(b->isEnabled(), r.extent) << r.name;
        for (QAbstractButton* b : {o().o_bCR, o().o_bLF, o().o_bETX, o().o_bEOT, o().o_bETB, o().o_bEM,
                                   o().o_bFS, o().o_bGS, o().o_bRS, o().o_bUS})
            EXPECT_EQ(b->isEnabled(), r.stopClasses) << r.name << " " << b->text().toStdString();
        // Leaders and the tape's end apply in both modes.
        EXPECT_TRUE(o().o_b00->isEnabled() && o().o_bff->isEnabled() && o().o_bIdle->isEnabled()) << r.name;
        // Greying never changes the choices themselves.
        EXPECT_EQ(o().o_combien->checkedId(), r.column) << r.name;
        EXPECT_TRUE(o().o_bLF->isChecked()) << r.name;
    }

    // A length counts only while its box is ticked.
    for (auto [box, field] : {std::pair{o().o_b00, o().o_C00}, std::pair{o().o_bff, o().o_Cff},
                              std::pair{o().o_bIdle, o().o_Cidle}}) {
        box->setChecked(false);
        app->blocRuban();
        EXPECT_FALSE(field->isEnabled()) << box->text().toStdString();
        box->setChecked(true);
        app->blocRuban();
        EXPECT_TRUE(field->isEnabled()) << box->text().toStdString();
    }

    app->a_prefr();
    EXPECT_TRUE(o().o_Prefer->isVisible());
    app->a_prefr();
    EXPECT_FALSE(o().o_Prefer->isVisible());
}

TEST_F(ControllerTest, ExtentStaysGreyedAfterAReadingInBinaryMode) {
    plug(textTape(40));
    launch();
    o().o_bIdle->setChecked(false);
    app->a_lire();
    ASSERT_TRUE(app->enCours());
    EXPECT_FALSE(o().o_combien->button(1)->isEnabled());
    app->a_aret();
    ASSERT_TRUE(readingEnds());
    EXPECT_FALSE(o().o_combien->button(0)->isEnabled())
        << "the end of a reading must not undo the mode's rule";
    o().r_hexa->setChecked(false);
    app->a_hexa();
    EXPECT_TRUE(o().o_combien->button(0)->isEnabled());
}

TEST_F(ControllerTest, HelpPageOpensInTheDesktopViewer) {
    launch();
    app->a_laide();
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_TRUE(host.opened[0].toLocalFile().endsWith(QStringLiteral("laide/index.html")));

    // A French reader gets the French guide.
    tvcore::Bundle::main().setLanguage(QStringLiteral("fr"));
    app->a_laide();
    tvcore::Bundle::main().setLanguage(QString());
    ASSERT_EQ(host.opened.size(), 2);
    EXPECT_TRUE(host.opened[1].toLocalFile().endsWith(QStringLiteral("laide/fr.html")));
}

} // namespace

// Closing the main window (Quit, Ctrl+Q and the close box all come here) with frames read since the last
// save asks first. Rows: the button pressed, and for Save the name given to the save dialog (empty: the
// dialog is cancelled).
struct UnsavedCase {
    const char* name;
    int button; // 0 Save, 1 Cancel, 2 Don't Save
    const char* saveAs;
    bool ends;
};

void PrintTo(const UnsavedCase& c, std::ostream* os) {
    *os << c.name;
}

class QuitWithUnsavedFrames : public ControllerTest, public ::testing::WithParamInterface<UnsavedCase> {};

TEST_P(QuitWithUnsavedFrames, AsksAndEndsOnlyWhenTheFramesAreSafeOrGivenUp) {
    const UnsavedCase& row = GetParam();
    launch();
    host.alerts.clear(); // the start-up alarm: no board is plugged
    console->nextChar(QByteArray("LAST COPY"), false);
    host.alertAnswer = row.button;
    const QString saveAs = QString::fromLatin1(row.saveAs);
    if (!saveAs.isEmpty()) host.answers.append({m_dir.filePath(saveAs), 0, {}});
    EXPECT_EQ(app->windowShouldClose(o().o_fenetre), row.ends);
    EXPECT_EQ(terminations, row.ends ? 1 : 0);
    ASSERT_GE(host.alerts.size(), 1);
    const tvgui::AlertSpec& question = host.alerts[0];
    EXPECT_EQ(question.message, text("sauverQuit"));
    EXPECT_EQ(question.buttons, (QStringList{text("bSauver"), text("bAnnuler"), text("bPerdre")}));
    EXPECT_EQ(host.panels.size(), row.button == 0 ? 1 : 0);
    if (!saveAs.isEmpty()) {
        QFile f(m_dir.filePath(saveAs));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("4c,41,53,54,20,43,4f,50,59\n"));
    }
    EXPECT_EQ(console->core().brut(), QByteArray("LAST COPY")) << "nothing is thrown away on the way";
}

INSTANTIATE_TEST_SUITE_P(Tape, QuitWithUnsavedFrames,
                         ::testing::Values(UnsavedCase{"SaveThenEnd", 0, "kept.srt", true},
                                           UnsavedCase{"SaveCancelledKeepsTheProgram", 0, "", false},
                                           UnsavedCase{"CancelKeepsTheProgram", 1, "", false},
                                           UnsavedCase{"DontSaveEnds", 2, "", true}),
                         [](const ::testing::TestParamInfo<UnsavedCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST_F(ControllerTest, QuitAsksNothingWhenEverythingIsSaved) {
    launch();
    host.alerts.clear(); // the start-up alarm: no board is plugged
    // Empty capture; then a capture saved, and shown again in the other mode (nothing new in it).
    EXPECT_TRUE(app->windowShouldClose(o().o_fenetre));
    console->nextChar(QByteArray("AB"), false);
    host.answers.append({m_dir.filePath(QStringLiteral("ab")), 0, {}});
    ASSERT_TRUE(console->a_sauver());
    console->setHexa(true);
    EXPECT_TRUE(app->windowShouldClose(o().o_fenetre));
    EXPECT_TRUE(host.alerts.isEmpty());
    EXPECT_EQ(terminations, 2);
}

// A fast reading's batches reach the view at a display rate, many at a time; when the reading has ended the
// view shows exactly the decoding of the capture in the reader's batches, as text and as hexadecimal lines.
class FastReadingView : public ControllerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FastReadingView, ShowsTheDecodedCaptureWhenTheReadingEnds) {
    const bool binary = GetParam();
    QByteArray tape;
    for (int i = 0; i < 30000; ++i)
        tape.append(i % 64 == 63 ? '\n' : char('A' + i % 26));
    tape += repeat('\0', 20);
    plug(tape);
    launch();
    o().r_hexa->setChecked(binary);
    console->setHexa(binary);                   // a binary reading watched in hexadecimal lines
    o().o_combien->button(1)->setChecked(true); // no stop codes: the whole text is read
    o().o_b00->setChecked(true);
    o().o_C00->setText(QStringLiteral("20"));
    app->a_lire();
    ASSERT_TRUE(readingEnds());
    ASSERT_EQ(console->core().brut(), tape);

    tape::RecordingSink recorder;
    tape::ConsoleCore reference(&recorder);
    ASSERT_TRUE(reference.faitTable(console->defoCode()));
    reference.setHexa(binary);
    for (qsizetype at = 0; at < tape.size(); at += 16)
        reference.nextChar(tape.mid(at, 16), false);
    EXPECT_EQ(console->viewText(), recorder.text());
}

INSTANTIATE_TEST_SUITE_P(Modes, FastReadingView, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                             return std::string(tested.param ? "binary" : "character");
                         });

// A reading continued after a device error is a new reading of the capture: the record says where each
// began and where the failed exchange was, so that the capture knows where its gap may be.
TEST_F(ControllerTest, AReadingAfterADeviceErrorIsRecordedAsANewReading) {
    const QByteArray tape = textTape(100) + repeat(0, 30);
    usbsim::TapeBoard& board = plug(tape);
    board.failAt(4, usbsim::Fault::Unplug);
    launch();
    o().o_b00->setChecked(true);
    o().o_C00->setText(QStringLiteral("20"));
    app->a_lire();
    ASSERT_TRUE(readingEnds());
    ASSERT_EQ(console->core().brut().size(), 48);
    usbsim::replug(board);
    app->testPresent();
    ASSERT_TRUE(app->present());
    app->a_lire();
    ASSERT_TRUE(readingEnds());
    const QString saved = m_dir.filePath(QStringLiteral("two.srt"));
    host.answers.append({saved, 0, {}});
    ASSERT_TRUE(console->a_sauver());
    const QJsonObject o = QJsonDocument::fromJson(testsupport::readAll(saved + ".json")).object();
    const QJsonArray readings = o["readings"].toArray();
    ASSERT_EQ(readings.size(), 2);
    EXPECT_EQ(readings[0].toObject()["start"].toInt(), 1);
    EXPECT_EQ(readings[0].toObject()["count"].toInt(), 48);
    EXPECT_EQ(readings[0].toObject()["end"].toString(), QStringLiteral("device error"));
    EXPECT_EQ(readings[1].toObject()["start"].toInt(), 49);
    EXPECT_EQ(readings[1].toObject()["end"].toString(), QStringLiteral("leader"));
    EXPECT_EQ(o["count"].toInteger(), console->core().brut().size());
    const QJsonArray faults = o["faults"].toArray();
    ASSERT_GE(faults.size(), 1) << QJsonDocument(faults).toJson().constData();
    EXPECT_EQ(faults[0].toObject()["at"].toInt(), 49);
    EXPECT_EQ(faults[0].toObject()["what"].toString(), QStringLiteral("unplug"));
    EXPECT_FALSE(faults[0].toObject()["recovered"].toBool());
    // The handle of the board from before the unplug may fail once more in the next reading: retried.
    for (qsizetype i = 1; i < faults.size(); ++i)
        EXPECT_TRUE(faults[i].toObject()["recovered"].toBool()) << QJsonDocument(faults).toJson().constData();
}

// Test frames are no tape's: whatever comes after a test reading (a file opened to join the capture, a
// reading) joins the frames read before it, never the test's, and the record knows only the readings.
TEST_F(ControllerTest, TestFramesNeverEnterTheCaptureNorItsRecord) {
    const QByteArray tape = textTape(40);
    usbsim::TapeBoard& board = plug(tape);
    launch();
    console->takeFile(m_dir.filePath(QStringLiteral("before.srt")), "xyz", false);
    app->a_test();
    ASSERT_TRUE(waitUntil([&] { return app->framesRead() == tape.size(); }));
    app->a_aret();
    ASSERT_TRUE(readingEnds());
    EXPECT_EQ(console->core().brut(), "xyz");
    EXPECT_FALSE(console->unsaved());
    EXPECT_FALSE(console->hasReadingRecord());

    console->takeFile(m_dir.filePath(QStringLiteral("joined.srt")), "uv", false);
    EXPECT_FALSE(console->viewText().contains(QLatin1String(" 41 42 43"))) << "the test lines went";
    board.setPosition(0);
    app->a_lire();
    ASSERT_TRUE(waitUntil([&] { return app->framesRead() == tape.size(); }));
    app->a_aret();
    ASSERT_TRUE(readingEnds());
    EXPECT_TRUE(host.alerts.isEmpty()) << "nothing to ask: the test left nothing to save";
    EXPECT_EQ(console->core().brut(), "xyzuv" + tape);
    ASSERT_TRUE(console->hasReadingRecord());
    ASSERT_EQ(console->readingRecord().readings.size(), 1);
    EXPECT_EQ(console->readingRecord().readings[0].start, 6);
    EXPECT_NE(console->readingRecord().settings.value(QStringLiteral("mode")).toString(),
              QStringLiteral("test"));
}
