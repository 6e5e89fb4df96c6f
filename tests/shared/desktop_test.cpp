// What the desktop learns from the installed files: the shared MIME package tells card captures from tape
// binary files by content where both use .brt, and tape captures from subtitles where both use .srt; each
// desktop entry opens its types with the files as arguments. Also the recently used files menu.
#include "defaults.h"
#include "recent_files.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using testsupport::writeFile;

struct Typed {
    const char* name;
    const char* file;
    QByteArray content;
    const char* type;
};

// The look-up runs in a child process of this test binary: the MIME database is read once per process,
// from the data folders its environment names at start.
TEST(MimePackage, CaptureTypesByExtensionAndContent) {
    if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        GTEST_SKIP() << "update-mime-database is not installed";
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("mime/packages"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TV_PACKAGING "/punched-media.xml"),
                            data.filePath(QStringLiteral("mime/packages/punched-media.xml"))));
    // Installed, the package joins the system's in one database, where it shares its extensions with the
    // system's types: so it is tested.
    const QString system = QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml");
    if (QFile::exists(system))
        ASSERT_TRUE(QFile::copy(system, data.filePath(QStringLiteral("mime/packages/freedesktop.org.xml"))));
    QProcess update;
    update.start(QStringLiteral("update-mime-database"), {data.filePath(QStringLiteral("mime"))});
    ASSERT_TRUE(update.waitForFinished(60000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_DIRS"), data.path());
    env.insert(QStringLiteral("TV_MIME_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MimeLookup.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    EXPECT_TRUE(child.readAllStandardOutput().contains("[  PASSED  ] 1 test"));
}

TEST(MimeLookup, InTheChildProcess) {
    if (qEnvironmentVariableIsEmpty("TV_MIME_CHILD")) GTEST_SKIP() << "run by MimePackage";
    QByteArray cardLine = "802";
    for (int i = 1; i < 20; ++i)
        cardLine += ",000";
    cardLine += '\n';
    QTemporaryDir dir;
    const QList<Typed> cases{
        {"cardCapture", "deck.brt", cardLine.repeated(4), "application/x-punched-card-deck"},
        {"tapeBinary", "tape.brt", QByteArray::fromHex("00008d8a41424300ff"),
         "application/x-paper-tape-binary"},
        {"tapeCapture", "tape.srt", "41,42,43,0d,0a\n", "application/x-paper-tape-capture"},
        {"columnBinary", "deck.cbn", QByteArray(160, char(0x40)), "application/x-punched-card-column-binary"},
    };
    QMimeDatabase db;
    for (const Typed& t : cases)
        EXPECT_EQ(db.mimeTypeForFile(writeFile(dir, QLatin1String(t.file), t.content)).name().toStdString(),
                  t.type)
            << t.name;
    // A subtitle file keeps its own type.
    const QString subtitles =
        writeFile(dir, QStringLiteral("film.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    EXPECT_NE(db.mimeTypeForFile(subtitles).name(), QLatin1String("application/x-paper-tape-capture"));
}

TEST(DesktopEntries, OpenTheirTypesWithFileArguments) {
    for (const char* entry : {"tarvel", "zazozid"}) {
        QFile f(QStringLiteral(TV_PACKAGING "/%1.desktop").arg(QLatin1String(entry)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << entry;
        QString exec, types;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("Exec=")) exec = QString::fromUtf8(line.mid(5));
            if (line.startsWith("MimeType=")) types = QString::fromUtf8(line.mid(9));
        }
        EXPECT_EQ(exec, QStringLiteral("%1 %F").arg(QLatin1String(entry)));
        EXPECT_TRUE(types.contains(
            QLatin1String(entry == QByteArray("tarvel") ? "x-paper-tape-capture" : "x-punched-card-deck")))
            << entry << ": " << types.toStdString();
    }
}

TEST(RecentFiles, NewestFirstBoundedAndKept) {
    QTemporaryDir dir;
    tvcore::Defaults::useFileForTesting(dir.filePath(QStringLiteral("defaults.conf")));
    QMenu menu;
    QStringList opened;
    bool openable = true;
    {
        tvgui::RecentFiles recent(QStringLiteral("recents"), &menu, [&](const QString& f) {
            opened << f;
            return openable;
        });
        EXPECT_FALSE(menu.isEnabled());
        for (int i = 0; i < 10; ++i)
            recent.add(dir.filePath(QStringLiteral("f%1.brt").arg(i)));
        recent.add(dir.filePath(QStringLiteral("f5.brt"))); // again: moves to the top, not twice
        ASSERT_EQ(recent.files().size(), tvgui::RecentFiles::kMax);
        EXPECT_TRUE(recent.files().first().endsWith(QLatin1String("f5.brt")));
        EXPECT_TRUE(recent.files().at(1).endsWith(QLatin1String("f9.brt")));
        EXPECT_EQ(recent.files().count(dir.filePath(QStringLiteral("f5.brt"))), 1);
    }
    // A new program run finds the list; choosing an entry opens it; one that fails to open is dropped.
    tvgui::RecentFiles again(QStringLiteral("recents"), &menu, [&](const QString& f) {
        opened << f;
        return openable;
    });
    ASSERT_EQ(again.files().size(), tvgui::RecentFiles::kMax);
    menu.actions().at(1)->trigger();
    EXPECT_TRUE(opened.last().endsWith(QLatin1String("f9.brt")));
    EXPECT_TRUE(again.files().first().endsWith(QLatin1String("f9.brt")));
    openable = false;
    menu.actions().at(0)->trigger();
    EXPECT_EQ(again.files().size(), tvgui::RecentFiles::kMax - 1);
    EXPECT_FALSE(again.files().contains(opened.last()));
    tvcore::Defaults::useFileForTesting(QString());
}

} // namespace
