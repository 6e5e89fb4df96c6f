// What the desktop learns from the installed files: the shared MIME package types our captures (a tape
// capture by its extension, a deck by its content) under the three look-ups of the desktops, and leaves
// other programs' files with the same extensions (.srt subtitles, .brt) and ordinary text shaped like ours
// alone; each desktop entry opens its types with the files as arguments. Also the recently used files menu.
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

// The files of the look-up, ours and other programs' under the same extensions, and ordinary text shaped
// like ours, with the type each must get (a null type: anything but ours).
struct Sample {
    const char* file;
    QByteArray content;
    const char* type;
};

const char kTape[] = "application/x-paper-tape-capture";
const char kDeck[] = "application/x-punched-card-deck";
const char kColumnBinary[] = "application/x-punched-card-column-binary";

// A capture of n frames as the save command writes it: 16 frames a line, with or without a comma before each
// line feed.
QByteArray tapeCapture(int frames, bool commaAtLineEnd = false) {
    QByteArray text;
    for (int i = 0; i < frames; ++i) {
        text += QByteArray::number((i * 37 + 11) % 256, 16).rightJustified(2, '0');
        const bool lineEnd = i % 16 == 15 || i == frames - 1;
        if (lineEnd && commaAtLineEnd) text += ',';
        text += lineEnd ? '\n' : ',';
    }
    return text;
}

QList<Sample> samples() {
    QByteArray cardLine = "802";
    for (int i = 1; i < 20; ++i)
        cardLine += ",000";
    cardLine += '\n';
    const QByteArray sampleTape =
        testsupport::readAll(QStringLiteral(TV_SOURCE_DIR "/resources/tarvel/samples/ita2-message.srt"));
    const QByteArray sampleDeck =
        testsupport::readAll(QStringLiteral(TV_SOURCE_DIR "/resources/zazozid/samples/primes.brt"));
    return {
        // The programs' own forms: every capture by its extension, whatever its length; a deck by its
        // content (Tarvel's binary tape files share its extension).
        {"tape.srt", "41,42,43,0d,0a\n", kTape},
        {"one-frame.srt", "7f\n", kTape},
        {"long.srt", tapeCapture(100), kTape},
        {"commas.srt", tapeCapture(100, true), kTape},
        {"sample.srt", sampleTape, kTape},
        {"capture-without-extension", tapeCapture(100), kTape},
        {"deck.brt", cardLine.repeated(4), kDeck},
        {"sample.brt", sampleDeck, kDeck},
        {"deck-without-extension", cardLine.repeated(4), kDeck},
        {"deck.cbn", QByteArray(160, char(0x40)), kColumnBinary},
        // Other programs' files under our extensions.
        {"film.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n", nullptr},
        {"tape.brt", QByteArray::fromHex("00008d8a41424300ff"), nullptr},
        {"other.brt", "BRT1 index of another program\n", nullptr},
        {"tape.ptp", QByteArray::fromHex("0000808041424300"), nullptr},
        // Ordinary text shaped like a capture keeps its own type.
        {"numbers", "10,20,30,40\n", nullptr},
        {"numbers.txt", "10,20,30,40\n", nullptr},
        {"short-lines", "10,20,30\n40,50,60\n", nullptr},
        {"table.csv", "id,ab,cd\n1,22,33\n", nullptr},
        {"bytes.csv", "0a,0b,0c,0d,0e,0f\n10,11,12,13,14,15\n", nullptr},
        {"app.log", "12,34,56 start\n78,90,12 stop\n", nullptr},
        {"hex.txt", tapeCapture(12), nullptr},
    };
}

bool ours(const QString& type) {
    return type.startsWith(QLatin1String("application/x-punched-")) ||
           type.startsWith(QLatin1String("application/x-paper-"));
}

// The answer of a program started with the look-up's environment (each reads the database once, from the
// data folders its environment names at start).
QString output(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000)) return QStringLiteral("(no answer)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The three look-ups of the desktops: Qt's (our programs, KDE), GLib's (GNOME and most file managers) and
// xdg-mime's (scripts, and the desktops it knows nothing of: outside a desktop it asks the mimetype program,
// which reads names before low-priority content).
enum class Lookup { Qt, GLib, XdgMime };

QString typeOf(Lookup lookup, const QString& path, const QProcessEnvironment& env) {
    switch (lookup) {
    case Lookup::Qt:
        return output(QStringLiteral(TV_MIME_LOOKUP), {path}, env).section(QLatin1Char(' '), 1).trimmed();
    case Lookup::GLib:
        return output(QStringLiteral("gio"),
                      {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::content-type"),
                       path},
                      env)
            .section(QStringLiteral("content-type: "), 1)
            .trimmed();
    case Lookup::XdgMime:
        return output(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), path},
                      env)
            .trimmed();
    }
    return QString();
}

// Every sample under one look-up, with the package installed system-wide (beside the system's own package,
// in one database, as the Debian package installs it) and, where userFolderToo, as a user installs it (in
// the user's data folder, the system's database apart).
void checkSamples(Lookup lookup, bool userFolderToo) {
    QTemporaryDir files;
    for (const Sample& s : samples())
        writeFile(files, QLatin1String(s.file), s.content);
    QList<bool> modes{false};
    if (userFolderToo) modes << true;
    for (const bool userFolder : modes) {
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
        // xdg-mime asks the desktop it finds in the environment (by its variables, its X root window or the
        // session bus); outside any it reads the database itself.
        for (const char* desktop :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
              "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "DISPLAY", "WAYLAND_DISPLAY",
              "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QLatin1String(desktop));
        for (const Sample& s : samples()) {
            SCOPED_TRACE(s.file);
            const QString type = typeOf(lookup, files.filePath(QLatin1String(s.file)), env);
            ASSERT_FALSE(type.isEmpty());
            if (s.type) {
                EXPECT_EQ(type.toStdString(), s.type);
            } else {
                EXPECT_FALSE(ours(type)) << type.toStdString();
            }
        }
    }
}

bool canInstall() {
    return !QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty() &&
           QFile::exists(QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml"));
}

TEST(MimePackage, QtTypesOnlyOurFilesWhereverInstalled) {
    if (!canInstall()) GTEST_SKIP() << "shared-mime-info is not installed";
    checkSamples(Lookup::Qt, true);
}

TEST(MimePackage, GLibTypesOnlyOurFilesWhereverInstalled) {
    if (!canInstall()) GTEST_SKIP() << "shared-mime-info is not installed";
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    checkSamples(Lookup::GLib, true);
}

// System-wide only: installed in a user's data folder, the package's name rules come after the system's
// for the mimetype program, which then takes the subtitle type for every short capture (a capture of two
// whole lines or more is still ours, by its content).
TEST(MimePackage, XdgMimeTypesOnlyOurFiles) {
    if (!canInstall()) GTEST_SKIP() << "shared-mime-info is not installed";
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("mimetype")).isEmpty())
        GTEST_SKIP() << "xdg-mime (xdg-utils) or mimetype (libfile-mimeinfo-perl) is not installed";
    checkSamples(Lookup::XdgMime, false);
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
