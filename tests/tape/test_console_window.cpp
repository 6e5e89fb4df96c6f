// The tape console window: its commands through recorded dialogs, the text view, the bell.
#include "Console.h"
#include "bundle.h"
#include "console_font.h"
#include "line_view.h"
#include "modal_driver.h"
#include "console_test_support.h"
#include "rescue.h"
#include "uihost.h"
#include "test_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStringDecoder>
#include <QMediaPlayer>
#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace tape;
using namespace tapetest;

namespace {

using testsupport::readAll;

class ConsoleWindow : public ::testing::Test {
protected:
    // SetUp sets up the bundle and the English language before the console is built, so the tr_key
    // strings the tests compare against match what the console shows. The host is installed before
    // the console exists, and a_ascii7 then makes every test start from the table named "ASCII 7
    // bits".
    void SetUp() override {
        tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
        tvcore::Bundle::main().setLanguage(QStringLiteral("en"));
        tvgui::UiHost::setInstance(&host);
        console = std::make_unique<Console>();
        console->a_ascii7();
        ASSERT_EQ(console->o_nomc()->text(), QStringLiteral("ASCII 7 bits"));
    }
    // This undoes SetUp in reverse order: the console is destroyed while the recording host it was
    // built against is still installed.
    void TearDown() override {
        console.reset();
        tvgui::UiHost::setInstance(nullptr);
    }
    // Queues one reply for the next file panel; replies are taken in order, as the failed-save
    // test shows by queuing two for two panels. filter is the index reported as the chosen name
    // filter, and before, when set, gets the panel's accessory widget so a test can set its
    // controls first.
    void answer(const QString& path, int filter = -1, std::function<void(QWidget*)> before = {}) {
        host.answers.append({path, filter, std::move(before)});
    }

    // Every file the tests write lives here, and QTemporaryDir removes it when the fixture is
    // destroyed.
    QTemporaryDir dir;
    tvgui::RecordingUiHost host;
    // Held by unique_ptr so TearDown can destroy it before the host goes.
    std::unique_ptr<Console> console;
};

} // namespace

// One capture "AB" is saved once in each of five forms, chosen by filter index. Each save is
// checked for its panel, its bytes, the extension added to the name, the remembered path and the
// start folder.
TEST_F(ConsoleWindow, SavesEachFormByteForByte) {
    console->nextChar(QByteArray("AB"), false);
    // The fifth form, the raw tape image, is the frames and nothing else.
    const QByteArray expected[5] = {QByteArray("41,42\n"),
                                    QByteArray("\xFF\xFE"
                                               "A\0B\0",
                                               6),
                                    QByteArray(), QByteArray("AB\0\0", 4), QByteArray("AB")};
    // The form index is both the filter answered and the index into ext[], the extension appended
    // to the typed name.
    for (int form = 0; form < 5; ++form) {
        SCOPED_TRACE(form);
        const QString path = dir.filePath(QStringLiteral("out%1").arg(form));
        answer(path, form);
        console->a_sauver();
        // Each a_sauver opens exactly one panel, so after form n there are n + 1 panels recorded.
        ASSERT_EQ(host.panels.size(), form + 1);
        EXPECT_EQ(host.panels.last().message, tvcore::tr_key(QStringLiteral("save1")));
        EXPECT_EQ(host.panels.last().nameFilters.size(), 5);
        const char* ext[] = {".srt", ".txt", ".rtf", ".brt", ".ptp"};
        const QByteArray written = readAll(path + QLatin1String(ext[form]));
        // The RTF form is checked by parsing, not by bytes, which is why expected[2] is empty. Its
        // font must equal the console font and it must hold two characters.
        if (form == 2) {
            QList<RtfChar> read;
            QString font;
            ASSERT_TRUE(readRtf(written, &read, &font));
            EXPECT_EQ(font.trimmed(), console->lafonte().family());
            ASSERT_EQ(read.size(), 2);
            EXPECT_EQ(read[0].ch, u'A');
        } else {
            EXPECT_EQ(written, expected[form]);
        }
        EXPECT_EQ(console->chemin(), path + QLatin1String(ext[form]));
        // Only from the second save on is there an earlier save whose folder the dialog can start
        // in.
        if (form > 0) {
            EXPECT_EQ(host.panels.last().startFolder, dir.path())
                << "the dialog starts where the last save went";
        }
    }
    // Options of the raw capture form.
    console->o_bits()->setChecked(true);
    // With both options on and the frame 0xC1 added, the expected file shows 0xC1 written as 41
    // and a comma after every value, the last one included.
    console->o_virg()->setChecked(true);
    console->nextChar(QByteArray(1, char(0xC1)), false);
    answer(dir.filePath(QStringLiteral("opt.srt")), 0);
    console->a_sauver();
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("opt.srt"))), QByteArray("41,42,41,\n"));
    // None of the six saves raised an alert.
    EXPECT_TRUE(host.alerts.isEmpty());
}

TEST_F(ConsoleWindow, SaveRefusesAnEmptyCaptureAndCancelChangesNothing) {
    // An empty capture is refused with erreur06 before any panel opens.
    console->a_sauver();
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0].informative, tvcore::tr_key(QStringLiteral("erreur06")));
    EXPECT_TRUE(host.panels.isEmpty());

    console->nextChar(QByteArray("x"), false);
    // With no remembered path, the start folder falls back to leDossier of an empty string.
    console->setChemin(QString());
    // Nothing is queued, so the panel returns no path and chemin stays empty.
    console->a_sauver(); // no answer: cancelled
    ASSERT_EQ(host.panels.size(), 1);
    EXPECT_EQ(host.panels[0].startFolder, Console::leDossier(QString()));
    EXPECT_TRUE(console->chemin().isEmpty());
    // A remembered file that has gone: its folder.
    EXPECT_EQ(Console::leDossier(dir.filePath(QStringLiteral("gone.srt"))), dir.path());
}

TEST_F(ConsoleWindow, FailedWriteIsReportedAndKeepsTheOldFile) {
    const QString path = dir.filePath(QStringLiteral("old.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    // In text form (filter 1) these 20000 frames need 2 + 2 × 20000 = 40002 bytes, as the faitText
    // size rule further down shows. That is far past the 4096-byte limit set below.
    console->nextChar(QByteArray(20000, 'z'), false);
    // A file size limit makes the write fail part way, whoever runs the test (root included).
    struct rlimit old {};
    // The current limit is kept so it can be restored exactly.
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process. Ignoring it makes a write past the limit fail with an
    // error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, so raising the soft limit back later
    // is allowed without privilege.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    answer(path, 1);
    console->a_sauver();
    // The limit and handler are restored straight after the call, before any ASSERT can return
    // from the test and leave them in force.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_TRUE(host.alerts[0].informative.contains(QStringLiteral("old.txt")))
        << host.alerts[0].informative.toStdString();
    // The failed partial write did not replace the file already at that path.
    EXPECT_EQ(readAll(path), QByteArray("old contents"));
    // A folder in place of the file.
    QDir(dir.path()).mkdir(QStringLiteral("adir.srt"));
    // A directory stands where the file should go, and the save raises a second alert.
    answer(dir.filePath(QStringLiteral("adir.srt")), 0);
    console->a_sauver();
    EXPECT_EQ(host.alerts.size(), 2);
}

TEST_F(ConsoleWindow, ReReadAppendsOrReplaces) {
    const QString capture = dir.filePath(QStringLiteral("cap.srt"));
    {
        QFile f(capture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("48,69\n");
    }
    // mode(item) builds a before-callback that picks item in the accessory's combo box. The
    // results below show item 0 appends and item 1 replaces.
    auto mode = [](int item) {
        return [item](QWidget* accessory) {
            ASSERT_NE(accessory, nullptr);
            accessory->findChild<QComboBox*>()->setCurrentIndex(item);
        };
    };
    // The file's values become the frames "Hi", placed after the "Ab\r\n" already captured.
    console->nextChar(QByteArray("Ab\r\n"), false);
    answer(capture, -1, mode(0));
    console->a_relire();
    EXPECT_EQ(host.panels.last().message, tvcore::tr_key(QStringLiteral("load1")));
    EXPECT_EQ(console->core().brut(), QByteArray("Ab\r\nHi"));
    // The CR LF pair shows as a single line break in the view.
    EXPECT_EQ(console->viewText(), QStringLiteral("Ab\nHi"));
    // mechin records the file last re-read, separate from chemin, which follows saves.
    EXPECT_EQ(console->mechin(), capture);

    answer(capture, -1, mode(1));
    console->a_relire();
    EXPECT_EQ(console->core().brut(), QByteArray("Hi"));
    EXPECT_EQ(console->viewText(), QStringLiteral("Hi"));
    // The next re-read's panel starts in the folder of the last file re-read.
    EXPECT_EQ(host.panels.last().startFolder, dir.path());

    // An empty file changes nothing, mechin included; an unreadable one says so.
    const QString empty = dir.filePath(QStringLiteral("empty.srt"));
    // Opening the file write-only creates it with zero length; the result is not checked.
    QFile(empty).open(QIODevice::WriteOnly);
    answer(empty, -1, mode(1));
    console->a_relire();
    // The empty file raised no alert, since only the missing file below brings the count to one.
    EXPECT_EQ(console->core().brut(), QByteArray("Hi"));
    EXPECT_EQ(console->mechin(), capture);
    answer(dir.filePath(QStringLiteral("missing.srt")), -1, mode(1));
    console->a_relire();
    EXPECT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(console->core().brut(), QByteArray("Hi"));
}

// Each raw capture the window saves, with either option, re-reads to exactly the frames it holds.
TEST_F(ConsoleWindow, SavedRawCapturesReReadToTheFramesSaved) {
    // The frames run from 0x30 to 0x30 + 36 = 0x54, all below 0x80, so o_bits has nothing to
    // change and the round trip must be exact.
    QByteArray frames;
    for (int i = 0; i < 37; ++i)
        frames.append(char(0x30 + i));
    auto replace = [](QWidget* accessory) { accessory->findChild<QComboBox*>()->setCurrentIndex(1); };
    // The frames are put in the capture behind the console's back: no record could say where they came from.
    console->setProvenanceOn(false);
    // All four combinations of the two options are tried.
    for (bool seven : {false, true}) {
        for (bool comma : {false, true}) {
            SCOPED_TRACE(QStringLiteral("seven=%1 comma=%2").arg(seven).arg(comma).toStdString());
            // relire puts the frames into the core directly, bypassing nextChar.
            console->core().relire(frames, true);
            console->o_bits()->setChecked(seven);
            console->o_virg()->setChecked(comma);
            const QString path = dir.filePath(QStringLiteral("cap%1%2.srt").arg(seven).arg(comma));
            answer(path, 0);
            console->a_sauver();
            // Clear right after a successful save raises no question, which keeps the final
            // empty-alerts check true.
            console->a_efface();
            answer(path, -1, replace);
            console->a_relire();
            EXPECT_EQ(console->core().brut(), frames);
        }
    }
    EXPECT_TRUE(host.alerts.isEmpty());
}

// Tape images are offered beside raw captures and read one frame per byte; a file taken as capture text
// that holds none is refused with the reason.
TEST_F(ConsoleWindow, ReReadTakesTapeImagesAndRefusesWhatIsNoCaptureText) {
    const QByteArray image("\x80\x48\x69\x0d\x0a\x00", 6);
    // Uses EXPECT rather than ASSERT because gtest's ASSERT can only be used in functions
    // returning void.
    auto file = [this](const char* name, const QByteArray& data) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    };
    auto replace = [](QWidget* accessory) { accessory->findChild<QComboBox*>()->setCurrentIndex(1); };
    struct Case {
        const char* name;
        const char* file;
        int filter;
    };
    // These are four routes to the image reader: the .ptp extension with the default filter, an
    // upper-case .BIN under filter 0, an unknown extension under the image filter, and no
    // extension under all files.
    for (const Case& k : {Case{"ByExtension", "tape.ptp", -1}, Case{"UpperCaseExtension", "TAPE.BIN", 0},
                          Case{"ChosenFromTheImageList", "tape.dat", 1}, Case{"AllFiles", "tape", 2}}) {
        SCOPED_TRACE(k.name);
        answer(file(k.file, image), k.filter, replace);
        console->a_relire();
        EXPECT_EQ(console->core().brut(), image);
        EXPECT_TRUE(host.alerts.isEmpty());
    }
    // The re-read panel offers three lists: raw captures, tape images and all files.
    const QStringList lists = host.panels.last().nameFilters;
    ASSERT_EQ(lists.size(), 3);
    EXPECT_TRUE(lists[0].contains(QLatin1String("*.srt")));
    EXPECT_TRUE(lists[1].contains(QLatin1String("*.ptp *.raw *.bin *.img")));
    EXPECT_TRUE(lists[2].contains(QLatin1String("(*)")));

    const QString mechin = console->mechin();
    // Choosing filter 0 forces capture-text parsing even for .srt or a bare name. The file is
    // refused, leaving the frames and mechin as they were.
    for (const char* name : {"typed.srt", "noextension"}) {
        SCOPED_TRACE(name);
        answer(file(name, image), 0, replace);
        console->a_relire();
        EXPECT_EQ(console->core().brut(), image) << "the capture is unchanged";
        EXPECT_EQ(console->mechin(), mechin);
        ASSERT_FALSE(host.alerts.isEmpty());
        const QString said = host.alerts.last().message + host.alerts.last().informative;
        EXPECT_TRUE(said.contains(QLatin1String(name))) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String("byte 0x80 at line 1, column 1"))) << said.toStdString();
        // Clearing after each row means the next row checks only its own alert.
        host.alerts.clear();
    }
}

TEST_F(ConsoleWindow, RefusedTableChangesNothing) {
    console->nextChar(QByteArray("Tape"), false);
    const QString bad = dir.filePath(QStringLiteral("bad.code"));
    TableSpec s;
    // The extra key shon = 300 makes the reader refuse the table, and the alert names both the
    // file and the key.
    s.extraTop = QStringLiteral("shon = 300;\n");
    writeTable(dir, QStringLiteral("bad.code"), tableText(s));
    // Kept so the refusal can be shown not to change the default table.
    const QString before = console->defoCode();
    answer(bad);
    console->changeCode();
    EXPECT_EQ(host.panels.last().message, tvcore::tr_key(QStringLiteral("Ficode")));
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_TRUE(host.alerts[0].informative.contains(QStringLiteral("bad.code")));
    EXPECT_TRUE(host.alerts[0].informative.contains(QStringLiteral("shon")));
    EXPECT_EQ(console->o_nomc()->text(), QStringLiteral("ASCII 7 bits"));
    EXPECT_EQ(console->viewText(), QStringLiteral("Tape"));
    EXPECT_EQ(console->defoCode(), before);

    // A good table decodes the capture again and shows its name.
    s.extraTop = QStringLiteral("k1=a;k2=a;k3=a;k4=a;k5=a;k6=a;k7=a;k8=a;\n"); // 15 keys at least
    // identity is false and the four decimal codes map to upper-case letters. Re-decoding "Tape"
    // therefore gives T, A, P, E.
    s.name = QStringLiteral("Upper");
    s.identity = false;
    s.chars = {{"84", "T"}, {"97", "A"}, {"112", "P"}, {"101", "E"}};
    const QString good = writeTable(dir, QStringLiteral("good.code"), tableText(s));
    answer(good);
    console->changeCode();
    // The count stays at one, so the good table raised no alert.
    EXPECT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(console->o_nomc()->text(), QStringLiteral("Upper"));
    EXPECT_EQ(console->viewText(), QStringLiteral("TAPE"));
    EXPECT_EQ(console->defoCode(), good);

    // The dialog opens in the shipped tables' folder, not in the folder of the operator's own table.
    answer(QString());
    // An empty reply cancels. The panel still starts among the shipped tables, not in dir where
    // the current table lives.
    console->changeCode();
    const QString shipped =
        tvcore::Bundle::main().pathForResource(QStringLiteral("ASCII7b"), QStringLiteral("code"));
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(host.panels.last().startFolder, QFileInfo(shipped).absolutePath());
    // ... shown without the program's own folders (strings, help, pictures), its files' type named.
    EXPECT_EQ(host.panels.last().filesOnlyIn, tvcore::Bundle::main().resourceFolder());
    EXPECT_EQ(host.panels.last().fileTypeName, tvcore::tr_key(QStringLiteral("cons_typeCode")));
    EXPECT_EQ(console->defoCode(), good) << "a cancelled choice changes nothing";
}

TEST_F(ConsoleWindow, ViewShowsLineEndsStylesAndBreaksLongLinesOnlyInTheView) {
    // CR alone, LF alone and CR LF each make exactly one line end.
    console->nextChar(QByteArray("a\rb\nc\r\nd"), false);
    EXPECT_EQ(console->viewText(), QStringLiteral("a\nb\nc\nd"));
    // A CR LF split across two batches is still one line end.
    console->nextChar(QByteArray("\r"), false);
    // A CR ending one batch and an LF starting the next make one break, not two.
    console->nextChar(QByteArray("\ne"), false);
    EXPECT_EQ(console->viewText(), QStringLiteral("a\nb\nc\nd\ne"));

    host.alertAnswer = 2; // each Clear below lets the frames go without saving them
    console->a_efface();
    // 5000 characters with no line end are broken into view lines of at most 1024, so at least
    // five lines (5000 / 1024 ≈ 4.9). The frames and faitText are untouched.
    const QByteArray longLine(5000, 'x');
    console->nextChar(longLine, false);
    const tvgui::LineView* view = console->o_Text();
    EXPECT_GT(view->lineCount(), 1);
    for (qsizetype line = 0; line < view->lineCount(); ++line)
        EXPECT_LE(view->lineText(line).size(), 1024);
    // Removing the view's breaks gives back all 5000 characters, so the breaks exist only in the
    // view.
    EXPECT_EQ(console->viewText().remove(QLatin1Char('\n')).size(), 5000);
    EXPECT_EQ(console->core().brut(), longLine);
    // faitText is a 2-byte prefix plus two bytes per character: 2 + 2 × 5000 = 10002.
    EXPECT_EQ(console->core().faitText().size(), 2 + 2 * 5000);

    // Styled runs reach the view with their attributes.
    TableSpec s;
    s.divr = QStringLiteral("soul = 26; colr = 3;");
    // faitTable loads the table directly with no panel, and must accept it for the style checks to
    // mean anything.
    ASSERT_TRUE(console->faitTable(writeTable(dir, QStringLiteral("u.code"), tableText(s))));
    console->a_efface();
    // View position 1 is b and position 2 is c, so the frame 0x1a before b takes no place in the
    // view and styles only b.
    console->nextChar(QByteArray("a\x1a"
                                 "bc"),
                      false);
    // styleAt gives a style index into formats. value() returns a default format for an index out
    // of range, so c has no underline.
    const QList<QTextCharFormat>& formats = console->o_Text()->formats();
    const QTextCharFormat b = formats.value(console->o_Text()->styleAt(1));
    EXPECT_TRUE(b.fontUnderline());
    EXPECT_EQ(b.foreground().color(), QColor(Qt::red));
    EXPECT_FALSE(formats.value(console->o_Text()->styleAt(2)).fontUnderline());
    EXPECT_EQ(console->o_Text()->font().family(), console->lafonte().family());
}

TEST_F(ConsoleWindow, HexadecimalSwitchKeepsTheCapture) {
    console->nextChar(QByteArray("Hello"), false);
    // The hex view begins with a newline and then space-separated upper-case pairs, one per frame.
    console->setHexa(true);
    EXPECT_TRUE(console->o_hexa()->isChecked());
    EXPECT_TRUE(console->viewText().startsWith(QStringLiteral("\n 48 65 6C 6C 6F")));
    console->setHexa(false);
    // Leaving hex restores the decoded text, and the frames never changed.
    EXPECT_EQ(console->viewText(), QStringLiteral("Hello"));
    EXPECT_EQ(console->core().brut(), QByteArray("Hello"));
    // a_codage writes the current table's name into the view.
    console->a_codage();
    EXPECT_TRUE(console->viewText().contains(QStringLiteral("ASCII 7 bits")));
}

TEST_F(ConsoleWindow, FontIsFixedPitchAtThirteenPoints) {
    EXPECT_TRUE(tvgui::isFixedPitch(console->lafonte()));
    EXPECT_EQ(console->lafonte().pointSize(), 13);
}

// 200 bells in one batch are all counted, and the frames are still decoded in full. At most one
// QMediaPlayer exists, so rings are not one player each.
TEST_F(ConsoleWindow, BellNeverBlocksDecoding) {
    EXPECT_FALSE(console->bell()->source().isEmpty()) << "the BELL resource is found";
    QByteArray bells(200, '\a');
    console->nextChar(bells, false);
    // One pass of the event loop lets queued bell work run before the counts are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(console->bell()->rings(), 200);
    EXPECT_EQ(console->core().brut().size(), 200);
    EXPECT_LE(console->bell()->findChildren<QMediaPlayer*>().size(), 1) << "one player, restarted";
}

TEST_F(ConsoleWindow, BellIsAVisibleSymbolInTheViewAndTheBellCodeInTheFile) {
    console->nextChar(QByteArray("ring\ahere"), false);
    const QString shown = console->viewText();
    // The view shows U+266A in place of the bell frame.
    EXPECT_EQ(shown, QStringLiteral("ring") + QChar(0x266A) + QStringLiteral("here"));
    // Either the console font or DejaVu Sans Mono must hold a glyph for U+266A.
    EXPECT_TRUE(QFontMetrics(console->lafonte()).inFontUcs4(0x266A) ||
                QFontMetrics(QFont(QStringLiteral("DejaVu Sans Mono"))).inFontUcs4(0x266A))
        << "an installed font draws the bell's symbol";
    // The text file keeps the bell code itself.
    QStringDecoder utf16(QStringConverter::Utf16);
    // faitText is decoded as UTF-16; its FF FE prefix sets the byte order.
    const QString saved = utf16(console->core().faitText());
    EXPECT_TRUE(saved.contains(QChar(0x07))) << qPrintable(saved);
    EXPECT_FALSE(saved.contains(QChar(0x266A)));
}

// Clear with frames read or re-read since the last save asks first, and only an answer that keeps the
// frames safe or gives them up clears. Rows: the button pressed and, for Save, the name given to the save
// dialog (empty: cancelled).
TEST_F(ConsoleWindow, ClearAsksAboutUnsavedFrames) {
    const struct {
        const char* name;
        int button; // 0 Save, 1 Cancel, 2 Don't Save
        const char* saveAs;
        bool clears;
    } rows[] = {
        {"save, then clear", 0, "kept.srt", true},
        {"save cancelled: nothing cleared", 0, "", false},
        {"cancel: nothing cleared", 1, "", false},
        {"don't save: cleared", 2, "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // core().efface() empties the capture without asking, unlike a_efface, so each row starts
        // empty with no alert.
        console->core().efface();
        host.alerts.clear();
        host.panels.clear();
        console->nextChar(QByteArray("ONLY COPY"), false);
        host.alertAnswer = row.button;
        const QString saveAs = QString::fromLatin1(row.saveAs);
        // Only the Save row with a name queues a reply; otherwise a panel gets no path and is
        // cancelled.
        if (!saveAs.isEmpty()) answer(dir.filePath(saveAs), 0);
        console->a_efface();
        ASSERT_EQ(host.alerts.size(), 1);
        EXPECT_EQ(host.alerts[0].message, tvcore::tr_key(QStringLiteral("sauverEfface")));
        EXPECT_EQ(host.alerts[0].buttons.size(), 3);
        // The save panel opens only when Save is pressed.
        EXPECT_EQ(host.panels.size(), row.button == 0 ? 1 : 0);
        // The frames and the view are cleared together or kept together.
        EXPECT_EQ(console->core().brut().isEmpty(), row.clears);
        EXPECT_EQ(console->viewText().isEmpty(), row.clears);
        if (!saveAs.isEmpty()) {
            EXPECT_EQ(readAll(dir.filePath(saveAs)), QByteArray("4f,4e,4c,59,20,43,4f,50,59\n"));
        }
    }

    // Saved, or re-read from a file: Clear asks nothing (the file keeps the frames); frames read after
    // it are new work.
    host.alerts.clear();
    // Cancel is set, so any unexpected question leaves the frames and makes the checks below fail
    // visibly.
    host.alertAnswer = 1;
    console->core().efface();
    console->nextChar(QByteArray("AB"), false);
    answer(dir.filePath(QStringLiteral("ab.srt")), 0);
    // a_sauver returns true once the file is written.
    ASSERT_TRUE(console->a_sauver());
    console->a_efface();
    EXPECT_TRUE(host.alerts.isEmpty());
    EXPECT_TRUE(console->core().brut().isEmpty());
    answer(dir.filePath(QStringLiteral("ab.srt")));
    // A re-read from a file leaves the capture marked saved, so nothing is unsaved.
    console->a_relire();
    ASSERT_EQ(console->core().brut(), QByteArray("AB"));
    EXPECT_FALSE(console->core().unsaved());
    // One new frame marks the capture unsaved again. Clear asks, and the Cancel answer keeps ABC.
    console->nextChar(QByteArray("C"), false);
    console->a_efface();
    EXPECT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(console->core().brut(), QByteArray("ABC")) << "cancelled";
}

// The name the file gets says the form it holds, whatever the case of the extension typed.
TEST_F(ConsoleWindow, SavedNameFollowsTheForm) {
    console->nextChar(QByteArray("AB"), false);
    const struct {
        const char* typed;
        int form;
        const char* written;
    } rows[] = {
        {"probe.srt", 1, "probe.srt.txt"}, // text never goes under a raw capture's name
        {"UPPER.SRT", 0, "UPPER.SRT"},
        {"UPPER.TXT", 1, "UPPER.TXT"},
        {"notes.v2", 3, "notes.v2.brt"},
    };
    // Each row's file must begin with the FF FE prefix exactly when the text form (1) was chosen.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        answer(dir.filePath(QString::fromLatin1(row.typed)), row.form);
        ASSERT_TRUE(console->a_sauver());
        const QString written = dir.filePath(QString::fromLatin1(row.written));
        EXPECT_EQ(console->chemin(), written);
        const QByteArray data = readAll(written);
        EXPECT_EQ(data.startsWith("\xFF\xFE"), row.form == 1) << data.left(8).toHex().toStdString();
    }
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("UPPER.SRT"))), QByteArray("41,42\n"));
    // Text was not written under the raw-capture name typed.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("probe.srt"))));
}

// The same with the real dialog: the operator switches the form to Text and types a bare name.
TEST_F(ConsoleWindow, RealSaveDialogGivesTheTextFormItsExtension) {
    // With no host installed the real QFileDialog appears. The driver, acting on each modal widget
    // that is a QFileDialog, picks filter 1, types probe and accepts.
    tvgui::UiHost::setInstance(nullptr);
    console->nextChar(QByteArray("AB"), false);
    // A remembered path in dir makes the real dialog start there; leDossier gives a missing file's
    // folder.
    console->setChemin(dir.filePath(QStringLiteral("earlier.srt")));
    testsupport::WhenModal driver([](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (dlg == nullptr) return;
        testsupport::pickFilter(dlg, 1);
        testsupport::typeName(dlg, QStringLiteral("probe"));
        testsupport::pressAccept(dlg);
    });
    EXPECT_TRUE(console->a_sauver());
    // The recording host is put back right after the call, so the rest of the test and TearDown
    // see it again.
    tvgui::UiHost::setInstance(&host);
    EXPECT_EQ(driver.seen(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("probe.srt"))));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("probe.txt"))), QByteArray("\xFF\xFE"
                                                                             "A\0B\0",
                                                                             6));
    // o_choix now holds the filter picked in the real dialog.
    EXPECT_EQ(console->o_choix(), 1);
}

// A save that fails after a reading keeps the frames aside in the rescue folder and asks for another name.
TEST_F(ConsoleWindow, AFailedSaveAfterAReadingKeepsTheFramesAsideAndAsksAgain) {
    // A reading record with a count marks the frames from nextChar as unsaved.
    tvcore::Provenance reading;
    reading.program = QStringLiteral("tarvel");
    reading.medium = QStringLiteral("tape");
    reading.count = 2;
    console->setReadingRecord(reading);
    console->nextChar(QByteArray("AB"), false);
    ASSERT_TRUE(console->core().unsaved());
    const QString plain = testsupport::writeFile(dir, QStringLiteral("plain"), "x");
    // plain is a file, so a path below it can never be created, and the first save fails.
    answer(plain + QStringLiteral("/lost.srt"), 0); // a folder that is a file: never written
    answer(dir.filePath(QStringLiteral("kept.srt")), 0);
    host.alertAnswer = 0; // "Save As…" on the offer
    // The first panel's path fails and the frames are set aside. Answer 0 on the offer opens a
    // second panel, whose path is written: two panels and two alerts.
    EXPECT_TRUE(console->a_sauver());
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("kept.srt"))), QByteArray("41,42\n"));
    EXPECT_EQ(host.panels.size(), 2);
    ASSERT_EQ(host.alerts.size(), 2);
    QString why;
    // why receives the reason when no rescue folder can be had.
    const QString folder = tvcore::rescueFolder(QStringLiteral("tarvel"), &why);
    ASSERT_FALSE(folder.isEmpty()) << why.toStdString();
    // QDir::Time sorts newest first, so the first entry is the file just set aside, even if
    // earlier runs left others.
    const QStringList rescued =
        QDir(folder).entryList({QStringLiteral("lost-*.srt")}, QDir::Files, QDir::Time);
    ASSERT_FALSE(rescued.isEmpty());
    EXPECT_TRUE(host.alerts[1].informative.contains(rescued.first()))
        << host.alerts[1].informative.toStdString();
    EXPECT_EQ(readAll(QDir(folder).filePath(rescued.first())), QByteArray("41,42\n"));
    // Writing kept.srt marked the capture as saved.
    EXPECT_FALSE(console->core().unsaved());
}
