/*
 * Makes a program's rescue folder and writes a capture there under a name no file or first piece
 * already has. rescueCapture gets the folder from rescueFolder, picks the name, then asks
 * fileSizeLimit how large one file may be. When the whole capture fits, it is written with its
 * record by writeCaptureAndRecord. Otherwise it is written as numbered pieces, and the record is
 * written after the last piece.
 */
#include "rescue.h"

#include "atomic_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <sys/resource.h>

namespace tvcore {

QString rescueFolder(const QString& app, QString* why) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) {
        *why = QStringLiteral("there is no data folder (neither XDG_DATA_HOME nor HOME is set)");
        return QString();
    }
    const QString folder = QDir(data).filePath(app + QStringLiteral("/rescued"));
    if (!QDir().mkpath(folder)) {
        *why = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return QString();
    }
    return folder;
}

namespace {

// The most bytes one file may have here (a file-size limit), raised to the hard limit when that allows
// more; negative when there is no limit.
qint64 fileSizeLimit(qint64 wanted) {
    struct rlimit limit;
    // A failed query or no soft limit both answer -1, which the caller takes as no limit.
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    if (qint64(limit.rlim_cur) >= wanted) return qint64(limit.rlim_cur);
    // With soft 1000, hard unlimited and wanted 5000, the soft limit is raised to unlimited and -1
    // is answered. If raising fails, the old soft limit stands.
    if (limit.rlim_max == RLIM_INFINITY || qint64(limit.rlim_max) > qint64(limit.rlim_cur)) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_FSIZE, &limit) == 0)
            return limit.rlim_cur == RLIM_INFINITY ? -1 : qint64(limit.rlim_cur);
    }
    return qint64(limit.rlim_cur);
}

} // namespace

Rescue rescueCapture(const QString& app, const QString& path, const QByteArray& data,
                     const Provenance* record, const QString& suffix) {
    Rescue r;
    const QString folder = rescueFolder(app, &r.why);
    if (folder.isEmpty()) return r;
    const bool named = !path.isEmpty() && path != QLatin1String("-");
    const QFileInfo info(path);
    const QString base = named ? info.completeBaseName() : QStringLiteral("standard-output");
    const QString ext = named ? info.suffix() : suffix;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name;
    // The name is empty on the first pass, so the loop always makes one name. From n = 2 on, "-n"
    // goes before the extension, as in base-STAMP-2.ext.
    for (int n = 1; name.isEmpty() || QFileInfo::exists(name) || QFileInfo::exists(name + ".part001"); ++n)
        name = QDir(folder).filePath(QStringLiteral("%1-%2%3%4")
                                         .arg(base.isEmpty() ? QStringLiteral("capture") : base, stamp,
                                              n > 1 ? QStringLiteral("-%1").arg(n) : QString(),
                                              ext.isEmpty() ? QString() : QLatin1Char('.') + ext));
    const qint64 limit = fileSizeLimit(data.size());
    if (limit < 0 || limit >= data.size()) {
        const int outcome = writeCaptureAndRecord(name, data, record, &r.why);
        // Outcome 1 means nothing was kept. Any other outcome keeps the file, but only 0 counts as
        // recorded.
        if (outcome == 1) return r;
        r.file = name;
        r.recorded = record && outcome == 0;
        return r;
    }
    // No file here may hold the whole capture: it is kept in pieces that a limit allows.
    const qint64 piece = qMax<qint64>(limit, 1);
    QStringList written;
    for (qint64 at = 0; at < data.size(); at += piece) {
        const QString part =
            QStringLiteral("%1.part%2").arg(name).arg(written.size() + 1, 3, 10, QLatin1Char('0'));
        if (!writeFileAtomically(part, data.mid(at, piece), &r.why)) {
            for (const QString& w : std::as_const(written))
                QFile::remove(w);
            return r;
        }
        written << part;
    }
    r.file = name;
    r.pieces = int(written.size());
    // The record is kept under the shared name and covers the whole data, not each piece.
    r.recorded = record && writeProvenance(name, *record, data, nullptr);
    return r;
}

} // namespace tvcore
