// The tarvel program as the operator meets it: the real windows built from their layouts, the console and
// the controller wired together, driven through the windows' own buttons and menus on the simulated reader.
#include "Console.h"
#include "simulated_tape.h"
#include "TapePanel.h"
#include "TarvelWindows.h"
#include "recent_files.h"
#include "bundle.h"
#include "capture_file.h"
#include "defaults.h"
#include "ui_MainWindow.h"
#include "ui_Preferences.h"
#include "uihost.h"
#include "usb_backend.h"
#include "usbsim.h"
#include "tarvel_app_env.h"
#include "test_files.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using tarvelapp::TarvelApp;

namespace {

using namespace tapetest;

QByteArray sampleFrames(const QString& name) {
    const QString path =
        tvcore::Bundle::main().pathForResource(name, QStringLiteral("srt"), QStringLiteral("samples"));
    QByteArray frames;
    QString error;
    EXPECT_TRUE(simreader::loadTapeImage(path, &frames, &error)) << qPrintable(error);
    return frames;
}

using testsupport::readAll;

class TarvelAppTest : public TarvelAppEnv {
protected:
    void TearDown() override {
        app.reset();
        TarvelAppEnv::TearDown();
    }

    usbsim::TapeBoard& plug(const QByteArray& frames) {
        return usbsim::plugTapeBoard(kVendor, kProduct, frames, 0);
    }
    void launch() {
        app = std::make_unique<TarvelApp>();
        app->controller()->setTerminateHandler([this] { ++terminations; });
        app->start();
    }
    Ui::TarvelMainWindow& w() { return app->mainWindow()->ui(); }
    Ui::TarvelPreferences& p() { return app->panel()->ui(); }
    AppDelegate& c() { return *app->controller(); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Presses Read and waits until the reading runs.
    void read() {
        w().o_lire->click();
        ASSERT_TRUE(waitUntil([this] { return c().enCours(); }, 5000));
    }
    QList<QAbstractButton*> stopClassBoxes() {
        return {p().o_bCR, p().o_bLF, p().o_bETX, p().o_bEOT, p().o_bETB,
                p().o_bEM, p().o_bFS, p().o_bGS,  p().o_bRS,  p().o_bUS};
    }

    std::unique_ptr<TarvelApp> app;
    int terminations = 0;
};

// --- Layouts and their texts -----------------------------------------------------------------------------

struct LanguageCase {
    const char* name;
    const char* lang;
    const char* readButton;
    const char* lfBox;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

class LayoutTexts : public ::testing::TestWithParam<LanguageCase> {};

// Every text of both layouts is a key of the string table: a key left untranslated shows as "fen_..."
// to the operator, so each language must have them all.
TEST_P(LayoutTexts, EveryKeyOfBothLayoutsIsTranslated) {
    tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
    tvcore::Bundle::main().setLanguage(QString::fromLatin1(GetParam().lang));
    tarvelapp::MainWindow main;
    tarvelapp::PreferencesPanel panel;
    const QRegularExpression key(QStringLiteral("^(fen|pref)_"));
    QStringList left;
    for (QWidget* root : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&panel)}) {
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all.prepend(root);
        for (QWidget* x : all) {
            QStringList texts{x->windowTitle(), x->toolTip()};
            if (auto* b = qobject_cast<QAbstractButton*>(x)) texts << b->text();
            if (auto* l = qobject_cast<QLabel*>(x)) texts << l->text();
            if (auto* g = qobject_cast<QGroupBox*>(x)) texts << g->title();
            if (auto* m = qobject_cast<QMenu*>(x)) texts << m->title();
            for (const QString& t : texts)
                if (key.match(t).hasMatch()) left << x->objectName() + QLatin1Char('=') + t;
        }
        for (QAction* a : root->findChildren<QAction*>())
            if (key.match(a->text()).hasMatch()) left << a->objectName() + QLatin1Char('=') + a->text();
    }
    EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(QLatin1Char(' ')));
    EXPECT_EQ(main.ui().o_lire->text(), QString::fromUtf8(GetParam().readButton));
    EXPECT_EQ(panel.ui().o_bLF->text(), QString::fromUtf8(GetParam().lfBox));
    tvcore::Bundle::main().setLanguage(QStringLiteral("en"));
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTexts,
                         ::testing::Values(LanguageCase{"English", "en", "Read", "LF  line feed"},
                                           LanguageCase{"French", "fr", "Lire", "LF  saut de ligne"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(LayoutTexts, ExtentChoiceIsOneGroupWithColumnIds) {
    tarvelapp::MainWindow main;
    QButtonGroup* g = main.ui().o_combien;
    ASSERT_EQ(g->buttons().size(), 2);
    EXPECT_TRUE(g->exclusive());
    EXPECT_EQ(g->id(main.ui().o_bloc), 0);
    EXPECT_EQ(g->id(main.ui().o_ruba), 1);
}

// --- Enabling rules ----------------------------------------------------------------------------------------

TEST_F(TarvelAppTest, DuringAReadingOnlyStopIsEnabledAndQuittingIsRefused) {
    const QByteArray frames = sampleFrames(QStringLiteral("ascii-letter"));
    plug(frames);
    launch();
    ASSERT_TRUE(c().present());

    struct Control {
        const char* name;
        QObject* object;
    };
    const std::vector<Control> startControls{
        {"o_lire", w().o_lire}, {"o_test", w().o_test},     {"r_code", w().r_code},    {"r_hexa", w().r_hexa},
        {"r_sens", w().r_sens}, {"act_lire", w().act_lire}, {"act_test", w().act_test}};
    const std::vector<Control> stopControls{{"o_aret", w().o_aret}, {"act_aret", w().act_aret}};
    auto enabled = [](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o)) return a->isEnabled();
        return static_cast<QWidget*>(o)->isEnabled();
    };
    auto expectIdle = [&](bool idle, const char* when) {
        for (const Control& x : startControls)
            EXPECT_EQ(enabled(x.object), idle) << x.name << " " << when;
        for (const Control& x : stopControls)
            EXPECT_EQ(enabled(x.object), !idle) << x.name << " " << when;
    };

    expectIdle(true, "before the reading");
    p().o_bIdle->setChecked(false); // the silence after the tape must not end this reading
    read();
    expectIdle(false, "during the reading");

    // Without the tape's end, a binary reading of a tape that has run out goes on (with no frames) until the
    // operator stops it; its
    // last frames, short of a batch of 16, do not wait for that.
    ASSERT_TRUE(waitUntil([&] { return c().framesRead() == frames.size(); }));
    EXPECT_TRUE(c().enCours());

    // Read reached by the menu while disabled, closing the main window, the Quit menu: all refused.
    w().act_lire->trigger();
    EXPECT_FALSE(app->mainWindow()->close());
    EXPECT_TRUE(app->mainWindow()->isVisible());
    EXPECT_EQ(app->mainWindow()->statusBar()->currentMessage(),
              tvcore::tr_key(QStringLiteral("fen_refusQuit")));
    w().act_quitter->trigger();
    EXPECT_FALSE(app->console()->window()->close());
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(c().enCours());

    w().o_aret->click();
    ASSERT_TRUE(waitUntil([&] { return !c().enCours(); }));
    expectIdle(true, "after the stop");
    EXPECT_EQ(app->console()->core().brut(), frames);
    EXPECT_TRUE(app->progressText().contains(QLocale().toString(qint64(frames.size()))))
        << qPrintable(app->progressText());

    // Once idle, Quit asks about the frames read, which were never saved. Cancel keeps the program and
    // says nothing about a reading; Don't Save ends it through the controller.
    app->mainWindow()->statusBar()->clearMessage();
    host.alertAnswer = 1;
    w().act_quitter->trigger();
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(app->mainWindow()->isVisible());
    EXPECT_TRUE(app->mainWindow()->statusBar()->currentMessage().isEmpty());
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0].message, tvcore::tr_key(QStringLiteral("sauverQuit")));
    host.alertAnswer = 2;
    w().act_quitter->trigger();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(app->console()->core().brut(), frames);
}

TEST_F(TarvelAppTest, BinaryReadingAndSecondExtentColumnGreyStopClassesButNotLeaders) {
    plug(QByteArray(32, 'A'));
    launch();
    // The real window's own wiring: ticking and unticking the boxes greys what they make meaningless.
    ASSERT_TRUE(w().r_hexa->isChecked());
    EXPECT_FALSE(w().o_bloc->isEnabled());
    EXPECT_FALSE(w().o_ruba->isEnabled());
    for (QAbstractButton* b : stopClassBoxes())
        EXPECT_FALSE(b->isEnabled()) << qPrintable(b->objectName());
    w().r_hexa->click();
    EXPECT_TRUE(w().o_bloc->isEnabled());
    EXPECT_TRUE(w().o_ruba->isEnabled());
    w().o_ruba->click();
    for (QAbstractButton* b : stopClassBoxes())
        EXPECT_FALSE(b->isEnabled()) << qPrintable(b->objectName());
    EXPECT_TRUE(p().o_b00->isEnabled());
    EXPECT_TRUE(p().o_bff->isEnabled());
    w().o_bloc->click();
    for (QAbstractButton* b : stopClassBoxes())
        EXPECT_TRUE(b->isEnabled()) << qPrintable(b->objectName());
    EXPECT_FALSE(p().o_C00->isEnabled()) << "the blank-leader length while its box is off";
    p().o_b00->click();
    EXPECT_TRUE(p().o_C00->isEnabled());
    // Every mode control explains itself, in the program's language.
    for (QWidget* x : {static_cast<QWidget*>(w().r_hexa), static_cast<QWidget*>(w().o_bloc),
                       static_cast<QWidget*>(w().o_ruba), static_cast<QWidget*>(p().o_bIdle),
                       static_cast<QWidget*>(p().o_b00), static_cast<QWidget*>(p().g_arrets)})
        EXPECT_FALSE(x->toolTip().isEmpty() || x->toolTip().contains(QLatin1Char('_')))
            << qPrintable(x->objectName());
}

TEST_F(TarvelAppTest, PreferencesButtonShowsThenHidesThePanel) {
    plug(QByteArray(32, 'A'));
    launch();
    EXPECT_FALSE(app->panel()->isVisible());
    w().o_prefr->click();
    EXPECT_TRUE(app->panel()->isVisible());
    w().o_prefr->click();
    EXPECT_FALSE(app->panel()->isVisible());
}

TEST_F(TarvelAppTest, HelpOpensTheBundledGuide) {
    plug(QByteArray(32, 'A'));
    launch();
    w().o_laide->click();
    ASSERT_EQ(host.opened.size(), 1);
    const QString page = host.opened.first().toLocalFile();
    EXPECT_TRUE(page.endsWith(QStringLiteral("laide/index.html"))) << qPrintable(page);
    EXPECT_TRUE(QFileInfo::exists(page));
}

TEST_F(TarvelAppTest, BoardAbsentRefusesTheReadingWithItsAlert) {
    launch(); // nothing on the bus
    ASSERT_FALSE(c().present());
    host.alerts.clear();
    w().o_lire->click();
    EXPECT_FALSE(c().enCours());
    ASSERT_EQ(host.alerts.size(), 1);
    const tvgui::AlertSpec& alert = host.alerts.first();
    EXPECT_TRUE((alert.message + alert.informative).contains(tvcore::tr_key(QStringLiteral("erreur05"))));
    EXPECT_TRUE(w().o_lire->isEnabled());
    EXPECT_FALSE(w().o_aret->isEnabled());
    EXPECT_EQ(w().o_etat->text(), tvcore::tr_key(QStringLiteral("lectnon")));
}

// --- Preferences through the real panel --------------------------------------------------------------------

TEST_F(TarvelAppTest, PanelAndMainWindowChoicesSurviveARestart) {
    plug(QByteArray(32, 'A'));
    launch();
    // First run: the defaults.
    EXPECT_TRUE(p().o_bLF->isChecked());
    EXPECT_FALSE(p().o_bCR->isChecked());
    EXPECT_EQ(p().o_C00->text(), QStringLiteral("20"));
    EXPECT_TRUE(w().r_hexa->isChecked());
    EXPECT_TRUE(w().o_bloc->isChecked());

    p().o_bCR->setChecked(true);
    p().o_bLF->setChecked(false);
    p().o_bGS->setChecked(true);
    p().o_b00->setChecked(true);
    p().o_C00->setText(QStringLiteral("35"));
    p().o_Cff->setText(QStringLiteral("12"));
    w().r_hexa->setChecked(false);
    w().r_sens->setChecked(false);
    w().o_ruba->click();
    EXPECT_TRUE(app->mainWindow()->close()); // not reading: the program ends and stores the settings
    EXPECT_EQ(terminations, 1);
    app.reset();

    const tvcore::Defaults& d = tvcore::Defaults::standard();
    EXPECT_EQ(d.stringForKey(QStringLiteral("letest")).value_or(QString()), QStringLiteral("1.4"));
    const struct {
        const char* key;
        qint64 value;
    } stored[] = {{"CR", 1},     {"LF", 0},   {"GS", 1},   {"b00", 1},  {"bff", 0},
                  {"Cnull", 35}, {"Cff", 12}, {"hexa", 0}, {"sens", 0}, {"combien", 1}};
    for (const auto& s : stored)
        EXPECT_EQ(d.integerForKey(QString::fromLatin1(s.key)), s.value) << s.key;

    plug(QByteArray(32, 'A'));
    launch();
    EXPECT_TRUE(p().o_bCR->isChecked());
    EXPECT_FALSE(p().o_bLF->isChecked());
    EXPECT_TRUE(p().o_bGS->isChecked());
    EXPECT_TRUE(p().o_b00->isChecked());
    EXPECT_EQ(p().o_C00->text(), QStringLiteral("35"));
    EXPECT_EQ(p().o_Cff->text(), QStringLiteral("12"));
    EXPECT_FALSE(w().r_hexa->isChecked());
    EXPECT_FALSE(w().r_sens->isChecked());
    EXPECT_TRUE(w().o_ruba->isChecked());
    EXPECT_FALSE(p().o_bCR->isEnabled()) << "the restored extent greys the stop classes at start-up";
}

TEST_F(TarvelAppTest, LeaderCountsAcceptDigitsOnly) {
    plug(QByteArray(32, 'A'));
    launch();
    for (QLineEdit* e : {p().o_C00, p().o_Cff}) {
        e->clear();
        e->setFocus();
        for (QChar ch : QStringLiteral("1x2-3"))
            e->insert(ch); // insert() goes through the validator, as typing does
        EXPECT_EQ(e->text(), QStringLiteral("123")) << qPrintable(e->objectName());
    }
}

// An emptied or zero count is refused by the panel itself: leaving the field puts back the count it held.
TEST_F(TarvelAppTest, LeaderCountsRefuseEmptyAndZero) {
    plug(QByteArray(32, 'A'));
    launch();
    for (QLineEdit* e : {p().o_C00, p().o_Cff}) {
        for (const char* typed : {"", "0", "000"}) {
            SCOPED_TRACE(std::string(qPrintable(e->objectName())) + " '" + typed + "'");
            e->setText(QStringLiteral("20"));
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QCoreApplication::sendEvent(e, &in);
            e->setText(QString::fromLatin1(typed));
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(e, &out);
            EXPECT_EQ(e->text(), QStringLiteral("20"));
        }
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(e, &in);
        e->setText(QStringLiteral("5"));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(e, &out);
        EXPECT_EQ(e->text(), QStringLiteral("5")) << "a count of 1 or more stands";
    }
}

// --- A whole session ---------------------------------------------------------------------------------------

TEST_F(TarvelAppTest, ReadSaveEveryFormRereadAndChangeTable) {
    const QByteArray tape = sampleFrames(QStringLiteral("ascii-letter"));
    plug(tape);
    launch();

    // End on the tape's trailing blank leader.
    w().o_prefr->click();
    p().o_b00->setChecked(true);
    p().o_C00->setText(QStringLiteral("20"));
    read();
    EXPECT_FALSE(app->panel()->isVisible()) << "a reading closes the preference panel";
    ASSERT_TRUE(waitUntil([&] { return !c().enCours(); })) << "the blank leader should end the reading";
    EXPECT_TRUE(w().o_lire->isEnabled()) << "a reading that ends by itself gives the start controls back";
    EXPECT_TRUE(w().act_test->isEnabled());
    EXPECT_FALSE(w().o_aret->isEnabled());

    tape::Console& console = *app->console();
    const QByteArray capture = console.core().brut();
    const int textEnd = tape.lastIndexOf('\n') + 1;
    EXPECT_GE(capture.size(), textEnd + 20);
    EXPECT_TRUE(tape.startsWith(capture)) << "the capture is the tape as read, in order";
    EXPECT_TRUE(console.viewText().contains(QStringLiteral("THE PAPER TAPE ROOM - RECOVERY NOTES")));
    EXPECT_TRUE(console.viewText().contains(QStringLiteral("END OF TAPE")));

    // Save in each form: the form is the save panel's name filter.
    struct Form {
        const char* file;
        int filter;
    };
    const Form forms[] = {{"tape.srt", 0}, {"tape.txt", 1}, {"tape.rtf", 2}, {"tape.brt", 3}};
    for (const Form& f : forms) {
        host.answers.append({path(QString::fromLatin1(f.file)), f.filter, {}});
        console.a_sauver();
    }
    EXPECT_EQ(readAll(path("tape.srt")), tape::writeRawCapture(capture));
    const QByteArray txt = readAll(path("tape.txt"));
    ASSERT_GE(txt.size(), 2);
    EXPECT_EQ(txt.left(2), QByteArray("\xff\xfe", 2));
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(txt.constData() + 2), (txt.size() - 2) / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Digits 0123456789"))) << qPrintable(text.left(200));
    EXPECT_TRUE(readAll(path("tape.rtf")).startsWith("{\\rtf"));
    QByteArray masked = capture;
    for (char& ch : masked)
        ch = char(quint8(ch) & 0x7f);
    EXPECT_EQ(readAll(path("tape.brt")), masked + QByteArray(2, '\0'));

    // Re-read the saved capture after the reading (append): both copies, in order.
    console.o_ajout()->setCurrentIndex(0);
    host.answers.append({path("tape.srt"), -1, {}});
    console.a_relire();
    EXPECT_EQ(console.core().brut(), capture + capture);
    EXPECT_EQ(console.viewText().count(QStringLiteral("END OF TAPE")), 2);

    // Change the table through the main window's button, then re-read the ITA2 sample in place of all.
    const QString ita2 =
        tvcore::Bundle::main().pathForResource(QStringLiteral("ITA2"), QStringLiteral("code"));
    ASSERT_FALSE(ita2.isEmpty());
    host.answers.append({ita2, -1, {}});
    w().r_code->click();
    EXPECT_EQ(console.defoCode(), ita2);
    const QString ita2Sample = tvcore::Bundle::main().pathForResource(
        QStringLiteral("ita2-message"), QStringLiteral("srt"), QStringLiteral("samples"));
    console.o_ajout()->setCurrentIndex(1);
    host.answers.append({ita2Sample, -1, {}});
    console.a_relire();
    EXPECT_EQ(console.core().brut(), tape::readRawCapture(readAll(ita2Sample)));
    EXPECT_TRUE(console.viewText().contains(QStringLiteral("RECOVERY RUN 3 OF 7 STARTED 09:45 (LOCAL).")))
        << qPrintable(console.viewText());
    EXPECT_TRUE(console.viewText().contains(QStringLiteral("CHECK SUM = 4711 + 8 = 4719, CONFIRM?")));

    // A second reading adds to the capture; quitting stores the table in force for the next start.
    usbsim::resetBus();
    plug(QByteArray(64, '\0'));
    ASSERT_TRUE(waitUntil([&] { return c().present(); }, 5000));
    const qsizetype before = console.core().brut().size();
    read();
    ASSERT_TRUE(waitUntil([&] { return !c().enCours(); }));
    EXPECT_GT(console.core().brut().size(), before);
    // The new frames were never saved: closing asks, and Save keeps them before the program ends.
    host.answers.append({path("last.srt"), 0, {}});
    EXPECT_TRUE(app->mainWindow()->close());
    EXPECT_EQ(readAll(path("last.srt")), tape::writeRawCapture(console.core().brut()));
    app.reset();
    EXPECT_EQ(tvcore::Defaults::standard().stringForKey(QStringLiteral("defoCode")).value_or(QString()),
              ita2);
}

// --- Tape images for --simulate ----------------------------------------------------------------------------

TEST(TapeImages, CaptureFilesAreParsedOtherFilesTakenByteForByte) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray contents;
        QByteArray frames;
    } cases[] = {
        {"a.srt", "41,42,43\n", "ABC"},
        {"b.SRT", "0a,ff\n", QByteArray("\x0a\xff", 2)},
        {"c.bin", "41,42", "41,42"},
        {"d.tape", QByteArray("\x00\x80\xff", 3), QByteArray("\x00\x80\xff", 3)},
    };
    for (const Case& k : cases) {
        const QString p = dir.filePath(QString::fromLatin1(k.name));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(k.contents);
        f.close();
        QByteArray frames;
        QString error;
        ASSERT_TRUE(simreader::loadTapeImage(p, &frames, &error)) << k.name;
        EXPECT_EQ(frames, k.frames) << k.name;
    }
}

TEST(TapeImages, MissingEmptyOrNonCaptureImageIsRefusedNamingTheFile) {
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.srt"));
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString junk = dir.filePath(QStringLiteral("junk.srt"));
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write("not a capture at all\n");
    j.close();
    for (const QString& p : {dir.filePath(QStringLiteral("missing.srt")), empty, junk}) {
        QByteArray frames;
        QString error;
        EXPECT_FALSE(simreader::loadTapeImage(p, &frames, &error));
        EXPECT_FALSE(error.isEmpty());
        const simreader::Result plugged = simreader::plugTape({p, QString(), QString()}, 0);
        EXPECT_EQ(plugged.status, simreader::Status::Input);
        EXPECT_EQ(plugged.file, p);
        EXPECT_EQ(plugged.message, error);
    }
}

} // namespace

namespace {

// The rate shown during a reading comes from the window's own samples of the frame count, so it must
// fall to 0 when the tape stops even though no batch arrives any more.
TEST(ProgressRate, MeasuredOverTheLastSecondOfSamples) {
    using Samples = std::deque<std::pair<qint64, qint64>>;
    const struct {
        const char* name;
        Samples samples;
        double rate;
    } cases[] = {
        {"no sample yet", {}, 0.0},
        {"one sample", {{0, 100}}, 0.0},
        {"steady 300 frames/s", {{0, 0}, {250, 75}, {500, 150}, {1000, 300}}, 300.0},
        {"tape stopped", {{0, 900}, {250, 900}, {500, 900}, {1000, 900}}, 0.0},
        {"burst of 16-frame batches", {{0, 0}, {1250, 496}}, 496.0 / 1.25},
    };
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(TarvelApp::rateOf(k.samples), k.rate) << k.name;
}

} // namespace

// --- The desktop: captures given as arguments, the tape panel, Save after Save As -----------------------

// A file named to open that is a device or far larger than any tape is refused in an alert saying why,
// before anything is read: the companion's rules.
TEST_F(TarvelAppTest, DevicesAndHugeFilesNamedToOpenAreRefusedInAnAlert) {
    launch();
    const QString huge = path(QStringLiteral("huge.img"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(1) << 30)); // a gigabyte that takes no room
    }
    const struct {
        const char* name;
        QString file;
        const char* says;
    } rows[] = {{"Zero", QStringLiteral("/dev/zero"), "not a regular file"}, {"Huge", huge, "more than"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host.alerts.clear();
        EXPECT_FALSE(app->openFiles({row.file}));
        EXPECT_TRUE(app->console()->core().brut().isEmpty());
        ASSERT_EQ(host.alerts.size(), 1);
        const QString said = host.alerts.first().message + host.alerts.first().informative;
        EXPECT_TRUE(said.contains(QLatin1String(row.says))) << said.toStdString();
    }
}

TEST_F(TarvelAppTest, ArgumentsOpenCapturesAndTheTapePanelShowsTheLastFrames) {
    launch();
    QFile srt(path(QStringLiteral("a.srt")));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write("41,42\n");
    srt.close();
    QFile raw(path(QStringLiteral("b.img")));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(QByteArray(300, 'C'));
    raw.close();
    ASSERT_TRUE(app->openFiles({path(QStringLiteral("a.srt")), path(QStringLiteral("b.img"))}));
    const tape::ConsoleCore& core = app->console()->core();
    EXPECT_EQ(core.brut(), QByteArray("AB") + QByteArray(300, 'C'));
    EXPECT_TRUE(app->recentFiles()->files().first().endsWith(QLatin1String("b.img")));

    tarvelapp::TapePanel* panel = app->tapePanel();
    panel->resize(panel->width(), 400);
    ASSERT_TRUE(waitUntil([&] { return panel->countShown() > 0; }, 3000));
    panel->repaint();
    EXPECT_EQ(panel->firstShown() + panel->countShown(), 302) << "the newest frame at the bottom";
    EXPECT_LT(panel->countShown(), 302);

    EXPECT_FALSE(app->openFiles({path(QStringLiteral("missing.srt"))}));
    EXPECT_FALSE(host.alerts.isEmpty());

    // A dump of other readers' software opens with its note line left out; text that is no capture is
    // refused with the reason, and the capture stays as it was.
    QFile dump(path(QStringLiteral("dump.srt")));
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    dump.write("#Start\n44 45\n");
    dump.close();
    ASSERT_TRUE(app->openFiles({dump.fileName()}));
    EXPECT_EQ(core.brut(), QByteArray("AB") + QByteArray(300, 'C') + "DE");
    QFile letter(path(QStringLiteral("letter.srt")));
    ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
    letter.write("Dear Sir,\n");
    letter.close();
    host.alerts.clear();
    EXPECT_FALSE(app->openFiles({letter.fileName()}));
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_TRUE(host.alerts[0].informative.contains(QLatin1String("not capture text")) ||
                host.alerts[0].message.contains(QLatin1String("not capture text")));
    EXPECT_EQ(core.brut().size(), 304);
}

// Files given as arguments or from Open Recent join or replace a capture as the operator says; started to
// open them with no reader plugged, the program says so on its status line, not in an alert before them.
TEST_F(TarvelAppTest, OpenedFilesAppendOrReplaceAsAskedAndNoAlertHidesThem) {
    app = std::make_unique<TarvelApp>();
    app->controller()->setTerminateHandler([this] { ++terminations; });
    app->start(/*openingFiles*/ true);
    EXPECT_TRUE(host.alerts.isEmpty()) << "no reader: said on the status line only";
    EXPECT_EQ(w().o_etat->text(), tvcore::tr_key(QStringLiteral("lectnon")));

    QFile a(path(QStringLiteral("a.srt"))), b(path(QStringLiteral("b.srt")));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
    a.write("41,42\n");
    b.write("43\n");
    a.close();
    b.close();
    const tape::ConsoleCore& core = app->console()->core();
    ASSERT_TRUE(app->openFiles({a.fileName()}));
    EXPECT_TRUE(host.alerts.isEmpty()) << "an empty console has nothing to keep";
    const struct {
        const char* name;
        int button; // Append, Replace, Cancel
        bool opened;
        QByteArray frames;
    } rows[] = {
        {"Append", 0, true, "ABC"},
        {"Replace", 1, true, "C"},
        {"Cancel", 2, false, "C"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host.alerts.clear();
        host.alertAnswer = row.button;
        EXPECT_EQ(app->openFiles({b.fileName()}), row.opened);
        ASSERT_EQ(host.alerts.size(), 1);
        EXPECT_EQ(host.alerts[0].message, tvcore::tr_key(QStringLiteral("fen_ouvrirMode")));
        EXPECT_EQ(host.alerts[0].buttons.size(), 3);
        EXPECT_EQ(core.brut(), row.frames);
        EXPECT_FALSE(core.unsaved()) << "the frames are kept in the files they came from";
    }
}

// Other readers' software names its hexadecimal dumps .txt: Open lists them with the raw captures, and one
// chosen there reads as capture text, not as a tape image of its characters.
TEST_F(TarvelAppTest, OpenListsHexDumpsWithTheCaptures) {
    launch();
    QFile dump(path(QStringLiteral("dump.txt")));
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    dump.write("#Start\n41 42\n");
    dump.close();
    host.answers.append({dump.fileName(), 0, {}});
    app->console()->o_ajout()->setCurrentIndex(1);
    app->console()->a_relire();
    ASSERT_EQ(host.panels.size(), 1);
    EXPECT_TRUE(host.panels[0].nameFilters.value(0).contains(QLatin1String("*.txt")))
        << qPrintable(host.panels[0].nameFilters.join(u'|'));
    EXPECT_EQ(app->console()->core().brut(), QByteArray("AB"));
}

// Save writes to the file the capture is: the one it was opened from or last saved to whole, while the
// console still holds that file's work. The title names it, or says the capture is not saved.
TEST_F(TarvelAppTest, SaveWritesOnlyToTheFileTheCaptureIsAndTheTitleSaysWhich) {
    const QByteArray tape = "HELLO";
    plug(tape);
    launch();
    QAction* save = app->mainWindow()->findChild<QAction*>(QStringLiteral("act_sauver"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
    const QString notSaved = tvcore::tr_key(QStringLiteral("fen_nonSauve"));
    EXPECT_TRUE(app->mainWindow()->windowTitle().endsWith(notSaved))
        << qPrintable(app->mainWindow()->windowTitle());

    const QString source = testsupport::writeFile(dir, QStringLiteral("source.srt"), "41,42,43\n");
    ASSERT_TRUE(app->openFiles({source}));
    EXPECT_EQ(app->currentFile(), source);
    EXPECT_TRUE(app->mainWindow()->windowTitle().endsWith(QLatin1String("source.srt")));
    EXPECT_TRUE(app->console()->window()->windowTitle().endsWith(QLatin1String("source.srt")));

    const QString first = path(QStringLiteral("first.srt"));
    host.answers.append({first, 0, {}});
    app->saveAs();
    ASSERT_EQ(host.panels.size(), 1);
    EXPECT_EQ(app->currentFile(), first);
    EXPECT_TRUE(app->mainWindow()->windowTitle().endsWith(QLatin1String("first.srt")));
    EXPECT_EQ(tape::readRawCapture(readAll(first)), "ABC");

    // Frames added keep the file: Save writes the grown capture there without asking.
    const QString more = testsupport::writeFile(dir, QStringLiteral("more.srt"), "44\n");
    ASSERT_TRUE(app->openFiles({more})); // the alert's first answer: join the capture
    EXPECT_EQ(app->currentFile(), first);
    save->trigger();
    EXPECT_EQ(host.panels.size(), 1);
    EXPECT_EQ(tape::readRawCapture(readAll(first)), "ABCD");

    // Clear, then another file: first.srt is no longer the console's work and Save never writes it.
    app->console()->a_efface();
    EXPECT_TRUE(app->currentFile().isEmpty());
    EXPECT_TRUE(app->mainWindow()->windowTitle().endsWith(notSaved));
    const QString image = testsupport::writeFile(dir, QStringLiteral("other.ptp"), "XYZX");
    ASSERT_TRUE(app->openFiles({image}));
    EXPECT_EQ(app->currentFile(), image);
    save->trigger();
    EXPECT_EQ(host.panels.size(), 1) << "Save writes the opened image back";
    EXPECT_EQ(tape::readRawCapture(readAll(first)), "ABCD") << "first.srt untouched";
    EXPECT_EQ(readAll(image), "XYZX");

    // A dump read as capture text under another name would be written back as decoded text: it is not
    // the capture's file, and Save asks.
    const QString dump = testsupport::writeFile(dir, QStringLiteral("dump.txt"), "58 59\n");
    host.answers.append({dump, 0, {}});
    app->console()->o_ajout()->setCurrentIndex(1); // replace
    app->console()->a_relire();
    ASSERT_EQ(app->console()->core().brut(), "XY");
    EXPECT_TRUE(app->currentFile().isEmpty());
    host.answers.append({QString(), -1, {}});
    save->trigger();
    EXPECT_EQ(host.panels.size(), 3) << "Save asked";
    EXPECT_EQ(readAll(dump), "58 59\n");

    // A reading into an empty console: no file holds it yet.
    ASSERT_TRUE(app->openFiles({source}));
    app->console()->a_efface();
    ASSERT_TRUE(app->openFiles({source}));
    EXPECT_EQ(app->currentFile(), source);
    app->console()->a_efface();
    read();
    ASSERT_TRUE(waitUntil([this] { return !c().enCours(); }));
    EXPECT_EQ(app->console()->core().brut(), tape);
    EXPECT_TRUE(app->currentFile().isEmpty());
    EXPECT_TRUE(app->mainWindow()->windowTitle().endsWith(notSaved));
}

// Capture text written seven-bit drops channel 8: a rendering that leaves the capture unsaved, says so,
// and never becomes the file Save writes; quitting still asks.
TEST_F(TarvelAppTest, ASevenBitSaveOfChannelEightIsARenderingAndQuittingStillAsks) {
    launch();
    app->console()->nextChar("\xc1\xc2\xc3", false);
    ASSERT_TRUE(app->console()->unsaved());
    app->console()->o_bits()->setChecked(true); // the save dialog's seven-bit option
    const QString seven = path(QStringLiteral("seven.srt"));
    host.answers.append({seven, 0, {}});
    app->saveAs();
    EXPECT_EQ(readAll(seven), "41,42,43\n");
    EXPECT_TRUE(app->console()->unsaved());
    EXPECT_TRUE(app->currentFile().isEmpty());
    EXPECT_TRUE(app->mainWindow()->statusBar()->currentMessage().contains(QLatin1String("rendering")))
        << qPrintable(app->mainWindow()->statusBar()->currentMessage());
    host.alerts.clear();
    host.alertAnswer = 1; // Cancel
    EXPECT_FALSE(app->mainWindow()->close());
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0].message, tvcore::tr_key(QStringLiteral("sauverQuit")));

    // Without channel 8 the same option keeps every bit: the capture is saved, and is that file's.
    host.alertAnswer = 2; // Don't Save
    app->console()->a_efface();
    ASSERT_TRUE(app->console()->core().brut().isEmpty());
    app->console()->nextChar("ABC", false);
    const QString plain = path(QStringLiteral("plain.srt"));
    host.answers.append({plain, 0, {}});
    app->saveAs();
    EXPECT_EQ(readAll(plain), "41,42,43\n");
    EXPECT_FALSE(app->console()->unsaved());
    EXPECT_EQ(app->currentFile(), plain);
}

// A view of the console saved as text and opened as a capture: its character column is refused with its
// line, never read as frames.
TEST_F(TarvelAppTest, AHexadecimalViewOpenedAsACaptureIsRefusedWithItsLine) {
    launch();
    app->console()->nextChar("AB", false);
    app->console()->setHexa(true);
    const QString view =
        testsupport::writeFile(dir, QStringLiteral("view.srt"), app->console()->viewText().toLatin1());
    host.alertAnswer = 0;
    host.alerts.clear();
    EXPECT_FALSE(app->openFiles({view}));
    ASSERT_EQ(host.alerts.size(), 1);
    const QString said = host.alerts[0].message + host.alerts[0].informative;
    EXPECT_TRUE(said.contains(QLatin1String("second column at line 2"))) << qPrintable(said);
    EXPECT_EQ(app->console()->core().brut(), "AB");
}

namespace {

// A capture opened under a table that reads it poorly while another reads it clearly better: the console
// offers that table, one click; it never switches by itself. A capture the table reads well gets no offer.
TEST_F(TarvelAppTest, ACaptureOpenedUnderAPoorTableOffersTheBetterOne) {
    launch();
    const QString ascii =
        tvcore::Bundle::main().pathForResource(QStringLiteral("ASCII7b"), QStringLiteral("code"));
    app->console()->faitTable(ascii);
    auto sample = [](const char* name) {
        return tvcore::Bundle::main().pathForResource(QLatin1String(name), QStringLiteral("srt"),
                                                      QStringLiteral("samples"));
    };
    ASSERT_TRUE(app->openFiles({sample("ascii-letter")}));
    EXPECT_TRUE(app->console()->offeredTable().isEmpty());
    EXPECT_FALSE(app->console()->o_offer()->isVisible());

    app->console()->a_efface();
    ASSERT_TRUE(app->openFiles({sample("ita2-message")}));
    const QString ita2 =
        tvcore::Bundle::main().pathForResource(QStringLiteral("ITA2"), QStringLiteral("code"));
    EXPECT_EQ(app->console()->offeredTable(), ita2);
    EXPECT_TRUE(app->console()->o_offer()->isVisible());
    EXPECT_TRUE(app->console()->o_offer()->text().contains(QLatin1String("ITA2")))
        << qPrintable(app->console()->o_offer()->text());
    EXPECT_EQ(app->console()->defoCode(), ascii) << "offered, not switched";
    app->console()->o_offer()->click();
    EXPECT_EQ(app->console()->defoCode(), ita2);
    EXPECT_TRUE(app->console()->offeredTable().isEmpty());
    EXPECT_FALSE(app->console()->o_offer()->isVisible());
}

} // namespace
