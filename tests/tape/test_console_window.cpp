// The tape console window: its commands through recorded dialogs, the text view, the bell.
#include "Console.h"
#include "bundle.h"
#include "console_test_support.h"
#include "uihost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMediaPlayer>
#include <QCoreApplication>
#include <QLineEdit>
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

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ConsoleWindow : public ::testing::Test {
protected:
    void SetUp() override {
        tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
        tvcore::Bundle::main().setLanguage(QStringLiteral("en"));
        tvgui::UiHost::setInstance(&host);
        console = std::make_unique<Console>();
        console->a_ascii7();
        ASSERT_EQ(console->o_nomc()->text(), QStringLiteral("ASCII 7 bits"));
    }
    void TearDown() override {
        console.reset();
        tvgui::UiHost::setInstance(nullptr);
    }
    void answer(const QString& path, int filter = -1, std::function<void(QWidget*)> before = {}) {
        host.answers.append({path, filter, std::move(before)});
    }

    QTemporaryDir dir;
    tvgui::RecordingUiHost host;
    std::unique_ptr<Console> console;
};

} // namespace

TEST_F(ConsoleWindow, SavesEachFormByteForByte) {
    console->nextChar(QByteArray("AB"), false);
    // The fifth form, the raw tape image, is the frames and nothing else.
    const QByteArray expected[5] = {QByteArray("41,42\n"),
                                    QByteArray("\xFF\xFE"
                                               "A\0B\0",
                                               6),
                                    QByteArray(), QByteArray("AB\0\0", 4), QByteArray("AB")};
    for (int form = 0; form < 5; ++form) {
        SCOPED_TRACE(form);
        const QString path = dir.filePath(QStringLiteral("out%1").arg(form));
        answer(path, form);
        console->a_sauver();
        ASSERT_EQ(host.panels.size(), form + 1);
        EXPECT_EQ(host.panels.last().message, tvcore::tr_key(QStringLiteral("save1")));
        EXPECT_EQ(host.panels.last().nameFilters.size(), 5);
        const char* ext[] = {".srt", ".txt", ".rtf", ".brt", ".ptp"};
        const QByteArray written = readAll(path + QLatin1String(ext[form]));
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
        if (form > 0) {
            EXPECT_EQ(host.panels.last().startFolder, dir.path())
                << "the dialog starts where the last save went";
        }
    }
    // Options of the raw capture form.
    console->o_bits()->setChecked(true);
    console->o_virg()->setChecked(true);
    console->nextChar(QByteArray(1, char(0xC1)), false);
    answer(dir.filePath(QStringLiteral("opt.srt")), 0);
    console->a_sauver();
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("opt.srt"))), QByteArray("41,42,41,\n"));
    EXPECT_TRUE(host.alerts.isEmpty());
}

TEST_F(ConsoleWindow, SaveRefusesAnEmptyCaptureAndCancelChangesNothing) {
    console->a_sauver();
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0].informative, tvcore::tr_key(QStringLiteral("erreur06")));
    EXPECT_TRUE(host.panels.isEmpty());

    console->nextChar(QByteArray("x"), false);
    console->setChemin(QString());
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
    console->nextChar(QByteArray(20000, 'z'), false);
    // A file size limit makes the write fail part way, whoever runs the test (root included).
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    answer(path, 1);
    console->a_sauver();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_TRUE(host.alerts[0].informative.contains(QStringLiteral("old.txt")))
        << host.alerts[0].informative.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("old contents"));
    // A folder in place of the file.
    QDir(dir.path()).mkdir(QStringLiteral("adir.srt"));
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
    auto mode = [](int item) {
        return [item](QWidget* accessory) {
            ASSERT_NE(accessory, nullptr);
            accessory->findChild<QComboBox*>()->setCurrentIndex(item);
        };
    };
    console->nextChar(QByteArray("Ab\r\n"), false);
    answer(capture, -1, mode(0));
    console->a_relire();
    EXPECT_EQ(host.panels.last().message, tvcore::tr_key(QStringLiteral("load1")));
    EXPECT_EQ(console->core().brut(), QByteArray("Ab\r\nHi"));
    EXPECT_EQ(console->viewText(), QStringLiteral("Ab\nHi"));
    EXPECT_EQ(console->mechin(), capture);

    answer(capture, -1, mode(1));
    console->a_relire();
    EXPECT_EQ(console->core().brut(), QByteArray("Hi"));
    EXPECT_EQ(console->viewText(), QStringLiteral("Hi"));
    EXPECT_EQ(host.panels.last().startFolder, dir.path());

    // An empty file changes nothing, mechin included; an unreadable one says so.
    const QString empty = dir.filePath(QStringLiteral("empty.srt"));
    QFile(empty).open(QIODevice::WriteOnly);
    answer(empty, -1, mode(1));
    console->a_relire();
    EXPECT_EQ(console->core().brut(), QByteArray("Hi"));
    EXPECT_EQ(console->mechin(), capture);
    answer(dir.filePath(QStringLiteral("missing.srt")), -1, mode(1));
    console->a_relire();
    EXPECT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(console->core().brut(), QByteArray("Hi"));
}

TEST_F(ConsoleWindow, RefusedTableChangesNothing) {
    console->nextChar(QByteArray("Tape"), false);
    const QString bad = dir.filePath(QStringLiteral("bad.code"));
    TableSpec s;
    s.extraTop = QStringLiteral("shon = 300;\n");
    writeTable(dir, QStringLiteral("bad.code"), tableText(s));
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
    s.name = QStringLiteral("Upper");
    s.identity = false;
    s.chars = {{"84", "T"}, {"97", "A"}, {"112", "P"}, {"101", "E"}};
    const QString good = writeTable(dir, QStringLiteral("good.code"), tableText(s));
    answer(good);
    console->changeCode();
    EXPECT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(console->o_nomc()->text(), QStringLiteral("Upper"));
    EXPECT_EQ(console->viewText(), QStringLiteral("TAPE"));
    EXPECT_EQ(console->defoCode(), good);
}

TEST_F(ConsoleWindow, ViewShowsLineEndsStylesAndBreaksLongLinesOnlyInTheView) {
    console->nextChar(QByteArray("a\rb\nc\r\nd"), false);
    EXPECT_EQ(console->viewText(), QStringLiteral("a\nb\nc\nd"));
    // A CR LF split across two batches is still one line end.
    console->nextChar(QByteArray("\r"), false);
    console->nextChar(QByteArray("\ne"), false);
    EXPECT_EQ(console->viewText(), QStringLiteral("a\nb\nc\nd\ne"));

    console->a_efface();
    const QByteArray longLine(5000, 'x');
    console->nextChar(longLine, false);
    const QTextDocument* doc = console->o_Text()->document();
    EXPECT_GT(doc->blockCount(), 1);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        EXPECT_LE(b.length() - 1, 1024);
    EXPECT_EQ(console->viewText().remove(QLatin1Char('\n')).size(), 5000);
    EXPECT_EQ(console->core().brut(), longLine);
    EXPECT_EQ(console->core().faitText().size(), 2 + 2 * 5000);

    // Styled runs reach the view with their attributes.
    TableSpec s;
    s.divr = QStringLiteral("soul = 26; colr = 3;");
    ASSERT_TRUE(console->faitTable(writeTable(dir, QStringLiteral("u.code"), tableText(s))));
    console->a_efface();
    console->nextChar(QByteArray("a\x1a"
                                 "bc"),
                      false);
    QTextCursor c(console->o_Text()->document());
    c.setPosition(2); // after "ab": the format of b
    EXPECT_TRUE(c.charFormat().fontUnderline());
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::red));
    c.setPosition(3);
    EXPECT_FALSE(c.charFormat().fontUnderline());
    EXPECT_EQ(c.charFormat().font().family(), console->lafonte().family());
}

TEST_F(ConsoleWindow, HexadecimalSwitchKeepsTheCapture) {
    console->nextChar(QByteArray("Hello"), false);
    console->setHexa(true);
    EXPECT_TRUE(console->o_hexa()->isChecked());
    EXPECT_TRUE(console->viewText().startsWith(QStringLiteral("\n 48 65 6C 6C 6F")));
    console->setHexa(false);
    EXPECT_EQ(console->viewText(), QStringLiteral("Hello"));
    EXPECT_EQ(console->core().brut(), QByteArray("Hello"));
    console->a_codage();
    EXPECT_TRUE(console->viewText().contains(QStringLiteral("ASCII 7 bits")));
}

TEST_F(ConsoleWindow, FontIsFixedPitchAtThirteenPoints) {
    EXPECT_TRUE(Console::isFixedPitch(console->lafonte()));
    EXPECT_EQ(console->lafonte().pointSize(), 13);
}

TEST_F(ConsoleWindow, BellNeverBlocksDecoding) {
    EXPECT_FALSE(console->bell()->source().isEmpty()) << "the BELL resource is found";
    QByteArray bells(200, '\a');
    console->nextChar(bells, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(console->bell()->rings(), 200);
    EXPECT_EQ(console->core().brut().size(), 200);
    EXPECT_LE(console->bell()->findChildren<QMediaPlayer*>().size(), 1) << "one player, restarted";
}
