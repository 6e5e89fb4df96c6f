// tarvel-cli catalogue and zazozid-cli catalogue, run as the user runs them on a small archive: three
// reads of one tape (one of them copied, one with a changed frame, one with a dropped frame), a tape
// labelled in its notes, a damaged PDP-8 tape, a deck, a file that is no capture, a file whose name is
// HTML, and a record beside one read. The site is checked as a browser would reach it: every link and
// picture resolves, the text says what each file is, tidy finds no error, and headless Chromium opens it.
#include "cli_run.h"
#include "leader_label.h"
#include "test_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::readAll;
using testsupport::writeFile;

testsupport::Cli companion(const char* program) {
    return testsupport::Cli(QString::fromUtf8(program))
        .withEnv(QStringLiteral("TV_RESOURCES_TARVEL"), QStringLiteral(TV_SOURCE_RESOURCES "/tarvel"))
        .withEnv(QStringLiteral("TV_RESOURCES_ZAZOZID"), QStringLiteral(TV_SOURCE_RESOURCES "/zazozid"))
        .withTimeout(120000);
}

const testsupport::Cli tarvel = companion(TARVEL_CLI);
const testsupport::Cli zazozid = companion(ZAZOZID_CLI);

QByteArray data(const char* name) {
    return readAll(QStringLiteral(TAPE_TEST_DATA "/") + QLatin1String(name));
}

// Capture text of frames, 16 a line.
QByteArray captureText(const QByteArray& frames) {
    QByteArray out;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        out += QByteArray::number(quint8(frames[i]), 16).rightJustified(2, '0');
        out += (i % 16 == 15 || i + 1 == frames.size()) ? '\n' : ' ';
    }
    return out;
}

// The frames of a capture text (notes and blanks left out).
QByteArray framesOf(const QByteArray& text) {
    QByteArray frames;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith('#')) continue;
        for (const QByteArray& v : line.simplified().split(' '))
            if (!v.isEmpty()) frames += char(v.toInt(nullptr, 16));
    }
    return frames;
}

// The file names of the archive and what the index must say of them.
struct Archive {
    QTemporaryDir dir;
    QString root;
    QString site;
    QString hostile = QStringLiteral("<i>&\"odd' name.ptp");
    Archive() {
        root = dir.filePath(QStringLiteral("archive"));
        site = dir.filePath(QStringLiteral("site"));
        QDir().mkpath(root + QStringLiteral("/tapes"));
        QDir().mkpath(root + QStringLiteral("/decks"));
        const QByteArray read1 = data("tape_pdp8_mem_check_high_read1.txt");
        const QByteArray frames = framesOf(read1);
        QByteArray changed = frames;
        changed[600] = char(changed[600] ^ 0x04);
        QByteArray dropped = frames;
        dropped.remove(700, 1);
        const QByteArray spacewar = framesOf(data("tape_pdp8_spacewar_read1.txt"));
        QByteArray damaged = spacewar;
        damaged[1000] = char(damaged[1000] ^ 0x01);
        auto put = [&](const QString& name, const QByteArray& bytes) {
            QFile f(root + u'/' + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << name.toStdString();
        };
        put(QStringLiteral("tapes/memcheck-a.txt"), read1);
        put(QStringLiteral("tapes/memcheck-a-copy.srt"), read1);
        put(QStringLiteral("tapes/memcheck-b.srt"), captureText(changed));
        put(QStringLiteral("tapes/memcheck-c.ptp"), dropped);
        put(QStringLiteral("tapes/spacewar.srt"),
            "# Label: SPACEWAR 2B\n# Note: read at the museum\n" + captureText(spacewar));
        put(QStringLiteral("tapes/spacewar-damaged.bin"), damaged);
        put(QStringLiteral("tapes/") + hostile, QByteArray("\x80\x80\x41\x42\x43\x80", 6));
        put(QStringLiteral("tapes/empty.raw"), QByteArray());
        // A tape whose name is punched into its leader in letters, read tail first.
        QByteArray letters;
        tape::punchLabel(QStringLiteral("FOCAL 1969"), &letters);
        QByteArray focal =
            QByteArray(30, '\0') + letters + QByteArray(10, '\0') + "\x80\x80\x41\x42" + QByteArray(30, '\0');
        std::reverse(focal.begin(), focal.end());
        put(QStringLiteral("tapes/focal.ptp"), focal);
        put(QStringLiteral("decks/hello.brt"), readAll(QStringLiteral(CARD_SAMPLES "/hello.brt")));
        put(QStringLiteral("notes.md"), "What the shelf holds.\n");
        put(QStringLiteral("tapes/memcheck-a.txt.json"),
            R"({"program": "tarvel-cli", "medium": "tape", "created": "2026-03-01T10:00:00Z", "label": "MEMCHECK HIGH",
                "reader": {"vendor": "0a1b", "product": "0002", "simulated": false},
                "faults": [{"at": 12, "what": "timeout", "recovered": true}], "sha256": "x"})");
    }
};

// Every link and picture of every page of the site leads to a file of the site (and to an element of
// it, for a link with a fragment). Answers the problems found.
QStringList brokenLinks(const QString& site) {
    static const QRegularExpression ref(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    QStringList problems;
    QDirIterator it(site, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    int pages = 0;
    while (it.hasNext()) {
        const QString page = it.next();
        ++pages;
        const QString html = QString::fromUtf8(readAll(page));
        for (auto m = ref.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            if (target.contains(QLatin1Char(':'))) {
                problems << page + QStringLiteral(": leaves the site: ") + target;
                continue;
            }
            const QString file = target.section(QLatin1Char('#'), 0, 0);
            const QString fragment = target.section(QLatin1Char('#'), 1);
            const QString path = QFileInfo(page).dir().filePath(file);
            if (!QFileInfo(path).isFile()) {
                problems << page + QStringLiteral(": missing ") + target;
                continue;
            }
            if (!fragment.isEmpty() &&
                !readAll(path).contains(QStringLiteral("id=\"%1\"").arg(fragment).toUtf8()))
                problems << page + QStringLiteral(": no element ") + target;
        }
    }
    if (pages == 0) problems << QStringLiteral("no page at all");
    return problems;
}

TEST(CatalogueCli, SiteSaysWhatEachFileIsAndEveryLinkResolves) {
    Archive a;
    const auto run = tarvel({QStringLiteral("catalogue"), a.root, QStringLiteral("-o"), a.site});
    // Two files are not catalogued (notes.md, empty.raw): the site is written and the exit says so.
    ASSERT_EQ(run.status, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("notes.md: not catalogued")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("empty.raw: not catalogued: empty")) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("catalogued 9 file(s) (8 different content(s))")) << run.out.toStdString();

    EXPECT_EQ(brokenLinks(a.site), QStringList());
    const QString index = QString::fromUtf8(readAll(a.site + QStringLiteral("/index.html")));
    const QString groups = QString::fromUtf8(readAll(a.site + QStringLiteral("/groups.html")));
    // The name that is HTML shows as text.
    EXPECT_TRUE(index.contains(QStringLiteral("&lt;i&gt;&amp;&quot;odd&#39; name.ptp")));
    EXPECT_FALSE(index.contains(QStringLiteral("<i>")));
    struct Row {
        const char* name;
        QStringList says; // in the file's row of the index
    };
    const Row rows[] = {
        {"memcheck-a.txt",
         {"tape", "1202", "PDP-8 RIM tape", "verified", "MEMCHECK HIGH", "0a1b:0002", "2026-03-01T10:00:00Z",
          "1 (1 recovered)", "groups.html#g"}},
        {"memcheck-b.srt", {"tape", "1202", "verified", "groups.html#g"}},
        {"memcheck-c.ptp", {"tape", "1201", "groups.html#g"}},
        {"spacewar.srt", {"tape", "PDP-8 binary tape", "verified", "SPACEWAR 2B"}},
        {"spacewar-damaged.bin", {"PDP-8 binary tape", "failed"}},
        {"hello.brt", {"cards", "IBM 029"}},
        {"focal.ptp", {"tape", "FOCAL 1969"}},
    };
    for (const Row& r : rows) {
        const qsizetype at = index.indexOf(QLatin1String(r.name) + QStringLiteral("</a>"));
        ASSERT_GE(at, 0) << r.name;
        const QString row = index.mid(at, index.indexOf(QStringLiteral("</tr>"), at) - at);
        for (const QString& s : r.says)
            EXPECT_TRUE(row.contains(s))
                << r.name << ": no " << s.toStdString() << " in " << row.toStdString();
    }
    // One group for the memcheck reads: the copy is the same content, the three different reads are
    // what the merge command joins.
    const QRegularExpression merge(QStringLiteral("tarvel-cli merge (.*) -o merged.raw"));
    const auto m = merge.match(groups);
    ASSERT_TRUE(m.hasMatch()) << groups.toStdString();
    for (const char* name : {"memcheck-a", "memcheck-b.srt", "memcheck-c.ptp"})
        EXPECT_TRUE(m.captured(1).contains(QLatin1String(name))) << name;
    EXPECT_FALSE(m.captured(1).contains(QLatin1String("spacewar")));
    EXPECT_TRUE(index.contains(QStringLiteral("notes.md</td><td>not a capture or deck by its name")));

    // The page of the first read: picture, verify report, record, decoded text and hexadecimal view.
    const QRegularExpression pageOf(
        QStringLiteral("href=\"(p/[0-9a-f]{64}\\.html)\">[^<]*memcheck-a\\.txt<"));
    const auto p = pageOf.match(index);
    ASSERT_TRUE(p.hasMatch());
    const QString page = QString::fromUtf8(readAll(a.site + u'/' + p.captured(1)));
    for (const char* s :
         {"<img src=\"", "verified: PDP-8 RIM tape", "&quot;label&quot;: &quot;MEMCHECK HIGH&quot;",
          "memcheck-a-copy.srt", "The record names other bytes", "Hexadecimal", "../groups.html#g"})
        EXPECT_TRUE(page.contains(QLatin1String(s))) << s;
}

TEST(CatalogueCli, SecondRunRedoesOnlyWhatChanged) {
    Archive a;
    const QStringList args{QStringLiteral("catalogue"), a.root, QStringLiteral("-o"), a.site};
    ASSERT_EQ(tarvel(args).status, 2);
    // Either companion makes the same site: both take tapes and decks.
    const auto again = zazozid(args);
    ASSERT_EQ(again.status, 2) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("examined 0 content(s) this run, 0 page(s) written"))
        << again.out.toStdString();
    EXPECT_TRUE(again.out.contains("catalogued 9 file(s)")) << again.out.toStdString();

    // One read changed: its content alone is examined again; the new content's page replaces the old one.
    const QString b = a.root + QStringLiteral("/tapes/memcheck-b.srt");
    QByteArray text = readAll(b);
    text.replace(text.lastIndexOf("00"), 2, "ff");
    writeFile(a.dir, QStringLiteral("archive/tapes/memcheck-b.srt"), text);
    // A record added beside another file: its page is written again, its content not examined again.
    writeFile(a.dir, QStringLiteral("archive/tapes/spacewar.srt.json"), R"({"label": "SPACEWAR 3"})");
    const auto third = tarvel(args);
    ASSERT_EQ(third.status, 2);
    EXPECT_TRUE(third.out.contains("examined 1 content(s) this run")) << third.out.toStdString();
    EXPECT_EQ(brokenLinks(a.site), QStringList());
    EXPECT_TRUE(readAll(a.site + QStringLiteral("/index.html")).contains("SPACEWAR 3"));
}

// guess names the label punched into the leader too.
TEST(CatalogueCli, GuessReadsTheLeadersLetters) {
    Archive a;
    const auto run = tarvel({QStringLiteral("guess"), a.root + QStringLiteral("/tapes/focal.ptp")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("label punched in the leader: FOCAL 1969 (frames "))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("at the end: the tape went through tail first")) << run.out.toStdString();
    const auto none =
        tarvel({QStringLiteral("guess"), a.root + QStringLiteral("/tapes/spacewar-damaged.bin")});
    EXPECT_FALSE(none.out.contains("label")) << none.out.toStdString();
}

TEST(CatalogueCli, UsageAndUnwritableSite) {
    Archive a;
    EXPECT_EQ(tarvel({QStringLiteral("catalogue"), a.root}).status, 1);
    EXPECT_EQ(tarvel({QStringLiteral("catalogue"), QStringLiteral("-o"), a.site}).status, 1);
    EXPECT_EQ(
        tarvel({QStringLiteral("catalogue"), a.root + QStringLiteral("/none"), QStringLiteral("-o"), a.site})
            .status,
        2);
    writeFile(a.dir, QStringLiteral("plain"), "x");
    EXPECT_EQ(
        tarvel({QStringLiteral("catalogue"), a.root, QStringLiteral("-o"), a.dir.filePath("plain")}).status,
        4);
}

// tidy (Debian's tidy) reads every page and finds no error; warnings are left to taste.
TEST(CatalogueCli, TidyFindsNoError) {
    const QString tidy = QStandardPaths::findExecutable(QStringLiteral("tidy"));
    if (tidy.isEmpty()) GTEST_SKIP() << "tidy is not installed (scripts/install-deps.sh installs it)";
    Archive a;
    ASSERT_EQ(tarvel({QStringLiteral("catalogue"), a.root, QStringLiteral("-o"), a.site}).status, 2);
    QDirIterator it(a.site, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    int pages = 0;
    while (it.hasNext()) {
        const QString page = it.next();
        QProcess p;
        p.start(tidy, {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-utf8"), page});
        ASSERT_TRUE(p.waitForFinished(60000));
        // tidy exits 0 when clean, 1 with warnings only, 2 with errors.
        EXPECT_LT(p.exitCode(), 2) << page.toStdString() << "\n" << p.readAllStandardError().toStdString();
        ++pages;
    }
    EXPECT_GE(pages, 9);
}

// A real browser opens the index and a page from the file system and shows their text.
TEST(CatalogueCli, ChromiumOpensTheSite) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) GTEST_SKIP() << "chromium is not installed: the site is not opened in a browser";
    Archive a;
    ASSERT_EQ(tarvel({QStringLiteral("catalogue"), a.root, QStringLiteral("-o"), a.site}).status, 2);
    const QString index = a.site + QStringLiteral("/index.html");
    const QRegularExpression pageOf(QStringLiteral("href=\"(p/[0-9a-f]{64}\\.html)\">[^<]*spacewar\\.srt<"));
    const auto m = pageOf.match(QString::fromUtf8(readAll(index)));
    ASSERT_TRUE(m.hasMatch());
    struct Visit {
        QString file;
        const char* shows;
    };
    for (const Visit& v :
         {Visit{index, "SPACEWAR 2B"}, Visit{a.site + u'/' + m.captured(1), "PDP-8 binary tape"}}) {
        QProcess p;
        p.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                           QStringLiteral("--disable-gpu"),
                           QStringLiteral("--user-data-dir=") + a.dir.filePath("chrome"),
                           QStringLiteral("--dump-dom"), QUrl::fromLocalFile(v.file).toString()});
        ASSERT_TRUE(p.waitForFinished(90000)) << "chromium did not finish";
        const QByteArray dom = p.readAllStandardOutput();
        EXPECT_TRUE(dom.contains(v.shows)) << v.file.toStdString() << "\n"
                                           << p.readAllStandardError().toStdString();
        EXPECT_TRUE(dom.contains("</table>")) << v.file.toStdString();
    }
}

} // namespace
