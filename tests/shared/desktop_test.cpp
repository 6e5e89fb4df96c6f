// What the desktop learns from the installed files: the shared MIME package types our captures by their
// content and leaves other programs' files with the same extensions (.srt subtitles, .brt) alone; each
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

// The package installed as a user installs it (in the user's data folder, the system's database apart) and
// as a distribution package does (beside the system's own package, in one database).
QString installPackage(const QTemporaryDir& data, bool besideSystem) {
    const QString mime = data.filePath(QStringLiteral("mime"));
    if (!QDir().mkpath(mime + QStringLiteral("/packages"))) return QStringLiteral("cannot make ") + mime;
    if (!QFile::copy(QStringLiteral(TV_PACKAGING "/punched-media.xml"),
                     mime + QStringLiteral("/packages/punched-media.xml")))
        return QStringLiteral("cannot copy the package");
    const QString system = QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml");
    if (besideSystem && QFile::exists(system) &&
        !QFile::copy(system, mime + QStringLiteral("/packages/freedesktop.org.xml")))
        return QStringLiteral("cannot copy the system's package");
    QProcess update;
    update.start(QStringLiteral("update-mime-database"), {mime});
    if (!update.waitForFinished(60000) || update.exitCode() != 0)
        return QString::fromUtf8(update.readAllStandardError());
    return QString();
}

// The files of the look-up, ours and other programs' under the same extensions, with the type each must get
// (a null type: anything but ours).
struct Sample {
    const char* file;
    QByteArray content;
    const char* type;
};

QList<Sample> samples() {
    QByteArray cardLine = "802";
    for (int i = 1; i < 20; ++i)
        cardLine += ",000";
    cardLine += '\n';
    return {
        {"deck.brt", cardLine.repeated(4), "application/x-punched-card-deck"},
        {"tape.srt", "41,42,43,0d,0a\n", "application/x-paper-tape-capture"},
        {"deck.cbn", QByteArray(160, char(0x40)), "application/x-punched-card-column-binary"},
        {"film.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n", nullptr},
        {"notes.srt", "Shopping list\nbread\n", nullptr},
        {"tape.brt", QByteArray::fromHex("00008d8a41424300ff"), nullptr},
        {"other.brt", "BRT1 index of another program\n", nullptr},
    };
}

bool ours(const QString& type) {
    return type.startsWith(QLatin1String("application/x-punched-")) ||
           type.startsWith(QLatin1String("application/x-paper-"));
}

// Qt's look-up runs in a program of its own (the database is read once per process, from the data folders
// its environment names at start). GLib's look-up (gio, when installed) is checked too: the file managers
// of other desktops use it.
QString typeOf(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000)) return QStringLiteral("(no answer)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(MimePackage, ClaimsOnlyOurFilesWhereverInstalled) {
    if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        GTEST_SKIP() << "update-mime-database is not installed";
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    QTemporaryDir files;
    for (const Sample& s : samples())
        writeFile(files, QLatin1String(s.file), s.content);
    for (const bool userFolder : {true, false}) {
        SCOPED_TRACE(userFolder ? "in the user's data folder" : "system-wide");
        QTemporaryDir data;
        const QString error = installPackage(data, !userFolder);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (userFolder) {
            env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
            env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        } else {
            env.insert(QStringLiteral("XDG_DATA_HOME"), data.filePath(QStringLiteral("nothing")));
            env.insert(QStringLiteral("XDG_DATA_DIRS"), data.path());
        }
        for (const Sample& s : samples()) {
            SCOPED_TRACE(s.file);
            const QString path = files.filePath(QLatin1String(s.file));
            const QString qt =
                typeOf(QStringLiteral(TV_MIME_LOOKUP), {path}, env).section(QLatin1Char(' '), 1).trimmed();
            QStringList types{qt};
            if (!gio.isEmpty())
                types << typeOf(gio,
                                {QStringLiteral("info"), QStringLiteral("-a"),
                                 QStringLiteral("standard::content-type"), path},
                                env)
                             .section(QStringLiteral("content-type: "), 1)
                             .trimmed();
            for (const QString& type : types) {
                ASSERT_FALSE(type.isEmpty());
                if (s.type) {
                    EXPECT_EQ(type.toStdString(), s.type);
                } else {
                    EXPECT_FALSE(ours(type)) << type.toStdString();
                }
            }
        }
    }
}

TEST(DesktopEntries, OpenTheirTypesWithFileArguments) {
    for (const char* entry : {"tarvel", "zazozid"}) {
        QFile f(QStringLiteral(TV_PACKAGING "/" TV_APP_ID_PREFIX "%1.desktop").arg(QLatin1String(entry)));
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
