// The preservation tools of the tarvel program: the record saved beside a capture of a reading, shown again
// on re-read, the preference that turns it off, the raw tape image form, and the Tools menu's windows.
#include "Console.h"
#include "TarvelWindows.h"
#include "TapePanel.h"
#include "tape_format.h"
#include "bundle.h"
#include "capture_file.h"
#include "line_view.h"
#include "defaults.h"
#include "result_window.h"
#include "simulated_tape.h"
#include "ui_MainWindow.h"
#include "ui_Preferences.h"
#include "uihost.h"
#include "usb_backend.h"
#include "usbsim.h"
#include "tarvel_app_env.h"
#include "test_files.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <QWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using tarvelapp::TarvelApp;

using namespace tapetest;

namespace {

// With TV_SHOT_DIR set, the result windows are also saved as pictures there, for a person to look at.
void keepPicture(QWidget* w, const char* name) {
    const QString folder = qEnvironmentVariable("TV_SHOT_DIR");
    if (!folder.isEmpty())
        w->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

using testsupport::readAll;

tvgui::ResultWindow* newestResult() {
    tvgui::ResultWindow* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = dynamic_cast<tvgui::ResultWindow*>(w); r && r->isVisible()) found = r;
    return found;
}

class TarvelToolsTest : public TarvelAppEnv {
protected:
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<tvgui::ResultWindow*>(w)) w->close();
        app.reset();
        TarvelAppEnv::TearDown();
    }
    // Reads the tape on the simulated reader until its trailing blank leader.
    void readTape(const QByteArray& tape) {
        usbsim::plugTapeBoard(kVendor, kProduct, tape, 0);
        app = std::make_unique<TarvelApp>(TarvelApp::Options{true, QStringLiteral("/media/tape.raw")});
        app->controller()->setTerminateHandler([] {});
        app->start();
        auto& p = app->panel()->ui();
        app->mainWindow()->ui().o_prefr->click();
        p.o_b00->setChecked(true);
        p.o_C00->setText(QStringLiteral("20"));
        app->mainWindow()->ui().o_lire->click();
        ASSERT_TRUE(waitUntil([this] { return app->controller()->enCours(); }, 5000));
        ASSERT_TRUE(waitUntil([this] { return !app->controller()->enCours(); }));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void save(const char* name, int form) {
        host.answers.append({path(name), form, {}});
        app->console()->a_sauver();
    }

    std::unique_ptr<TarvelApp> app;
};

const QByteArray kTape = QByteArray(10, 0) + QByteArray("HELLO, WORLD\r\n\x80\xff", 16) + QByteArray(40, 0);

} // namespace

TEST_F(TarvelToolsTest, RecordBesideTheSavedCaptureOfAReading) {
    readTape(kTape);
    tape::Console& console = *app->console();
    ASSERT_TRUE(console.hasReadingRecord());
    save("tape.srt", 0);
    const QByteArray capture = readAll(path("tape.srt"));
    ASSERT_FALSE(capture.isEmpty());
    const QJsonObject o = QJsonDocument::fromJson(readAll(path("tape.srt.json"))).object();
    EXPECT_EQ(o["program"].toString(), QStringLiteral("tarvel"));
    EXPECT_EQ(o["end"].toString(), QStringLiteral("leader"));
    EXPECT_EQ(o["count"].toInteger(), console.core().brut().size());
    EXPECT_TRUE(o["reader"].toObject()["simulated"].toBool());
    EXPECT_EQ(o["reader"].toObject()["file"].toString(), QStringLiteral("/media/tape.raw"));
    EXPECT_EQ(o["settings"].toObject()["blank leader"].toInt(), 20);
    EXPECT_EQ(o["settings"].toObject()["form"].toString(), QStringLiteral("srt"));
    EXPECT_FALSE(o["sha256"].toString().isEmpty());

    // The raw tape image: the frames as read, channel 8 included.
    save("tape.ptp", 4);
    EXPECT_EQ(readAll(path("tape.ptp")), console.core().brut());
    EXPECT_TRUE(console.core().brut().contains(QByteArray("\x80\xff", 2)));

    // Re-reading the capture shows its record; a changed file is said to differ.
    host.alerts.clear();
    host.answers.append({path("tape.srt"), -1, {}});
    console.a_relire();
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_TRUE(console.lastProvenance().contains(QStringLiteral("SHA-256 matches")))
        << qPrintable(console.lastProvenance());
    EXPECT_FALSE(console.hasReadingRecord()) << "after a re-read the capture is no longer one reading's";
    QFile f(path("tape.srt"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("41\n");
    f.close();
    host.answers.append({path("tape.srt"), -1, {}});
    console.a_relire();
    EXPECT_TRUE(console.lastProvenance().contains(QStringLiteral("WARNING")))
        << qPrintable(console.lastProvenance());

    // Nothing is recorded for a capture that is no longer what a reading produced.
    save("mixed.srt", 0);
    EXPECT_TRUE(QFile::exists(path("mixed.srt")));
    EXPECT_FALSE(QFile::exists(path("mixed.srt.json")));
}

TEST_F(TarvelToolsTest, PreferenceTurnsRecordsOffAndIsKept) {
    readTape(kTape);
    QAction* box = app->provenanceAction();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    // The last item of the Tools menu, as in Zazozid.
    const QList<QAction*> menus = app->mainWindow()->ui().menubar->actions();
    const auto tools = std::find_if(menus.begin(), menus.end(), [](QAction* m) {
        return m->text() == tvcore::tr_key(QStringLiteral("fen_menuOutils"));
    });
    ASSERT_NE(tools, menus.end());
    ASSERT_NE((*tools)->menu(), nullptr);
    EXPECT_EQ((*tools)->menu()->actions().last(), box);
    box->setChecked(false);
    save("quiet.srt", 0);
    EXPECT_TRUE(QFile::exists(path("quiet.srt")));
    EXPECT_FALSE(QFile::exists(path("quiet.srt.json")));
    EXPECT_EQ(tvcore::Defaults::standard().integerForKey(QStringLiteral("prov")), 0);
    app.reset();
    app = std::make_unique<TarvelApp>();
    EXPECT_FALSE(app->provenanceAction()->isChecked());
    EXPECT_FALSE(app->console()->provenanceOn());
}

TEST_F(TarvelToolsTest, CompareWithFileAndSuggestATableShowTheirWindows) {
    readTape(kTape);
    QByteArray other = app->console()->core().brut();
    other.remove(14, 1); // one frame lost by another read
    QFile f(path("other.raw"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(other);
    f.close();
    host.answers.append({path("other.raw"), -1, {}});
    app->compareAction()->trigger();
    tvgui::ResultWindow* result = newestResult();
    ASSERT_NE(result, nullptr);
    keepPicture(result, "tarvel-compare");
    EXPECT_TRUE(result->text().contains(QStringLiteral("only in A"))) << qPrintable(result->text());
    EXPECT_TRUE(result->text().contains(QStringLiteral("different: 1 places"))) << qPrintable(result->text());
    result->close();

    app->suggestAction()->trigger();
    result = newestResult();
    ASSERT_NE(result, nullptr);
    keepPicture(result, "tarvel-suggest");
    EXPECT_TRUE(result->text().contains(QStringLiteral("HELLO, WORLD"))) << qPrintable(result->text());
    EXPECT_TRUE(result->text().contains(QStringLiteral("parity on channel 8"))) << qPrintable(result->text());
}

namespace {

// A PDP-8 BIN tape: 0x80 leader, an origin, words as two six-bit frames, the 12-bit sum of their frames.
QByteArray binTape() {
    QByteArray body;
    body += char(0x40 | 02);
    body += char(0);
    // Frames of 0x20 to 0x3f: no control code that a character reading would stop on.
    for (int w = 0; w < 40; ++w) {
        body += char(0x20 | (w % 32));
        body += char(0x20 | ((w * 7) % 32));
    }
    unsigned sum = 0;
    for (char f : body)
        sum += quint8(f);
    body += char((sum >> 6) & 077);
    body += char(sum & 077);
    // Short runs of 0x80: under the ASCII table's mask they are blank, and 20 blank frames end the reading.
    return QByteArray(5, 0) + QByteArray(5, char(0x80)) + body + QByteArray(5, char(0x80)) +
           QByteArray(40, 0);
}

} // namespace

TEST_F(TarvelToolsTest, AReadingThatProvesItself) {
    readTape(binTape());
    EXPECT_TRUE(app->mainWindow()->ui().o_etat->text().contains(
        QStringLiteral("PDP-8 binary tape: checksum verifies")))
        << qPrintable(app->mainWindow()->ui().o_etat->text());
    app->verifyAction()->trigger();
    tvgui::ResultWindow* result = newestResult();
    ASSERT_NE(result, nullptr);
    keepPicture(result, "tarvel-verify");
    EXPECT_TRUE(result->wrapped()) << "the report is read whole, without a horizontal scroll bar";
    EXPECT_TRUE(result->text().endsWith(QStringLiteral("verified: PDP-8 binary tape: checksum verifies")))
        << qPrintable(result->text());
    save("tape.srt", 0);
    const QJsonObject verified =
        QJsonDocument::fromJson(readAll(path("tape.srt.json"))).object()["verified"].toObject();
    EXPECT_EQ(verified["format"].toString(), QStringLiteral("pdp8-bin"));
    EXPECT_TRUE(verified["ok"].toBool());
}

TEST_F(TarvelToolsTest, TextTapeHasNoVerdict) {
    readTape(kTape);
    EXPECT_FALSE(app->mainWindow()->ui().o_etat->text().contains(QStringLiteral("verif")));
    save("tape.srt", 0);
    EXPECT_FALSE(QJsonDocument::fromJson(readAll(path("tape.srt.json")))
                     .object()
                     .contains(QStringLiteral("verified")));
}

TEST_F(TarvelToolsTest, TheTapePanelMarksTheFramesAProblemNames) {
    QByteArray tape = binTape();
    tape[12] = char(quint8(tape[12]) ^ 0x01); // the first data frame, after the leaders and the origin
    readTape(tape);
    EXPECT_TRUE(app->mainWindow()->ui().o_etat->text().contains(QStringLiteral("checksum fails: see frame")))
        << qPrintable(app->mainWindow()->ui().o_etat->text());
    tarvelapp::TapePanel* panel = app->tapePanel();
    panel->show();
    ASSERT_TRUE(waitUntil([&] { return !panel->marks().isEmpty(); }, 5000));
    const tape::FormatReport r = tape::checkFormat(app->console()->core().brut(), QStringLiteral("auto"));
    ASSERT_FALSE(r.problems.isEmpty());
    EXPECT_EQ(panel->marks().first(), r.problems.first().frame);
    panel->repaint(); // the marks are drawn without harm

    // The hexadecimal view marks the same frames: each mark is the pair of digits of its frame, and the
    // marks follow the view when it is shown again.
    tape::Console& console = *app->console();
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "shown again" : "first shown");
        console.setHexa(!again);
        console.setHexa(true);
        tvgui::LineView* view = console.o_Text();
        ASSERT_EQ(view->marks().size(), size_t(panel->marks().size()));
        for (size_t i = 0; i < view->marks().size(); ++i) {
            const auto [at, length] = view->marks()[i];
            const quint8 frame =
                quint8(console.core().brut()[panel->marks()[qsizetype(i)]]) & console.core().table().mask8();
            EXPECT_EQ(view->toPlainText().mid(at, length),
                      QStringLiteral("%1").arg(frame, 2, 16, QLatin1Char('0')).toUpper());
        }
    }
    console.o_Text()->verticalScrollBar()->setValue(0); // the damaged frame is near the start
    keepPicture(console.window(), "tarvel-marks");
}

// A text is rendered with the table in force when it is saved: its record names that table, and the
// reading's apart. Only a lossless form (the raw capture, the raw image) leaves nothing unsaved; a capture
// opened from files gets a record of the files, and a save without a record takes away an older one.
TEST_F(TarvelToolsTest, RecordsNameTheRenderingTableAndOnlyLosslessSavesCount) {
    readTape(kTape);
    tape::Console& console = *app->console();
    const QString readingTable = console.defoCode();
    const QString ita2 =
        tvcore::Bundle::main().pathForResource(QStringLiteral("ITA2"), QStringLiteral("code"));
    ASSERT_TRUE(console.faitTable(ita2));
    const struct {
        const char* name;
        int form;
        bool renderedTable;
        bool unsavedAfter;
    } rows[] = {
        {"tape.txt", 1, true, true},
        {"tape.rtf", 2, true, true},
        {"tape.brt", 3, true, true},
        {"tape.srt", 0, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        save(row.name, row.form);
        const QJsonObject o = QJsonDocument::fromJson(readAll(path(row.name) + ".json")).object();
        const QString table = o["table"].toObject()["file"].toString();
        EXPECT_EQ(QFileInfo(table).fileName(), QFileInfo(row.renderedTable ? ita2 : readingTable).fileName());
        EXPECT_EQ(o.contains("reading_table"), row.renderedTable);
        if (row.renderedTable) {
            EXPECT_EQ(QFileInfo(o["reading_table"].toObject()["file"].toString()).fileName(),
                      QFileInfo(readingTable).fileName());
        }
        EXPECT_EQ(console.core().unsaved(), row.unsavedAfter);
    }

    // Opened from a file: a record of where it came from, and nothing unsaved.
    console.o_ajout()->setCurrentIndex(1);
    host.answers.append({path("tape.srt"), -1, {}});
    console.a_relire();
    EXPECT_FALSE(console.core().unsaved()) << "opening a file leaves nothing to save";
    save("copy.srt", 0);
    const QJsonObject copy = QJsonDocument::fromJson(readAll(path("copy.srt.json"))).object();
    ASSERT_EQ(copy["derived_from"].toArray().size(), 1);
    EXPECT_EQ(copy["derived_from"].toArray()[0].toObject()["file"].toString(), path("tape.srt"));
    EXPECT_FALSE(copy.contains("reader"));

    // Turned off: the older record of that name goes with the new capture.
    app->provenanceAction()->setChecked(false);
    save("tape.srt", 0);
    EXPECT_FALSE(QFile::exists(path("tape.srt.json")));
}
