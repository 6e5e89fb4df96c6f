#include "capture_record.h"

#include "cli_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>

#include <functional>
#include <memory>
#include <sys/resource.h>

namespace tvcli {

bool recordsBeside(const QString& path) {
    if (path.isEmpty() || path == QLatin1String("-")) return false;
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

namespace {

// The record beside a capture that is in place could not be written: the capture is kept all the same.
void reportRecordNotWritten(const char* program, const QString& path, QString why) {
    if (!why.isEmpty()) why[0] = why[0].toLower();
    printError(program, path, QStringLiteral("the capture is written; its record is not: %1").arg(why));
}

// A name as a shell takes it whole.
QString shellQuoted(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

int writeCaptureOutput(const char* program, const QString& path, const QByteArray& data,
                       const tvcore::Provenance* record, bool* captureWritten) {
    if (captureWritten) *captureWritten = false;
    if (!recordsBeside(path)) {
        const int written = writeOutput(program, path, data);
        if (captureWritten) *captureWritten = written == ExitOk;
        return written;
    }
    // The digest is found while the capture is written, and waited for only when its record is written.
    std::future<QString> digest;
    std::function<QByteArray()> recordBytes;
    if (record) {
        digest = std::async(std::launch::async, [&data] { return tvcore::sha256Of(data); });
        recordBytes = [&] { return tvcore::provenanceJsonForHash(*record, digest.get()); };
    }
    QString why;
    const int outcome = tvcore::writeCapturePair(path, data, recordBytes, &why);
    if (outcome == 1) {
        printError(program, path, why.isEmpty() ? QStringLiteral("cannot be written") : why);
        return ExitOutput;
    }
    if (captureWritten) *captureWritten = true;
    if (outcome == 2) {
        reportRecordNotWritten(program, path, why);
        return ExitOutput;
    }
    return ExitOk;
}

QString rescueFolder(const char* app, QString* why) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) {
        *why = QStringLiteral("there is no data folder (neither XDG_DATA_HOME nor HOME is set)");
        return QString();
    }
    const QString folder = QDir(data).filePath(QString::fromLatin1(app) + QStringLiteral("/rescued"));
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
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    if (qint64(limit.rlim_cur) >= wanted) return qint64(limit.rlim_cur);
    if (limit.rlim_max == RLIM_INFINITY || qint64(limit.rlim_max) > qint64(limit.rlim_cur)) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_FSIZE, &limit) == 0)
            return limit.rlim_cur == RLIM_INFINITY ? -1 : qint64(limit.rlim_cur);
    }
    return qint64(limit.rlim_cur);
}

struct Rescue {
    QString file;   // the capture's rescue file (or the name its pieces share)
    int pieces = 0; // more than 0: the capture is in that many files FILE.part001, ... (a size limit)
    bool recorded = false;
    QString why; // nothing rescued: why
};

Rescue rescue(const char* app, const QString& path, const QByteArray& data, const tvcore::Provenance* record,
              const QString& suffix) {
    Rescue r;
    const QString folder = rescueFolder(app, &r.why);
    if (folder.isEmpty()) return r;
    const bool named = !path.isEmpty() && path != QLatin1String("-");
    const QFileInfo info(path);
    const QString base = named ? info.completeBaseName() : QStringLiteral("standard-output");
    const QString ext = named ? info.suffix() : suffix;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name;
    for (int n = 1; name.isEmpty() || QFileInfo::exists(name) || QFileInfo::exists(name + ".part001"); ++n)
        name = QDir(folder).filePath(QStringLiteral("%1-%2%3%4")
                                         .arg(base.isEmpty() ? QStringLiteral("capture") : base, stamp,
                                              n > 1 ? QStringLiteral("-%1").arg(n) : QString(),
                                              ext.isEmpty() ? QString() : QLatin1Char('.') + ext));
    const qint64 limit = fileSizeLimit(data.size());
    if (limit < 0 || limit >= data.size()) {
        const int outcome = tvcore::writeCaptureAndRecord(name, data, record, &r.why);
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
        if (!tvcore::writeFileAtomically(part, data.mid(at, piece), &r.why)) {
            for (const QString& w : std::as_const(written))
                QFile::remove(w);
            return r;
        }
        written << part;
    }
    r.file = name;
    r.pieces = int(written.size());
    r.recorded = record && tvcore::writeProvenance(name, *record, data, nullptr);
    return r;
}

} // namespace

int keepReading(const char* program, const char* app, const QString& path, const QByteArray& data,
                const tvcore::Provenance* record, const QString& what, const QString& suffix) {
    bool written = false;
    const int status = writeCaptureOutput(program, path, data, record, &written);
    if (written) return status;
    const Rescue r = rescue(app, path, data, record, suffix);
    const bool named = !path.isEmpty() && path != QLatin1String("-");
    if (r.file.isEmpty()) {
        printError(
            program, QString(),
            QStringLiteral("none of the %1 read is kept: the output was not written%2, and no rescue "
                           "file could be: %3")
                .arg(what, named ? QStringLiteral(" (an earlier file of that name is unchanged)") : QString(),
                     r.why));
        return ExitOutput;
    }
    QString kept;
    QString use;
    if (r.pieces > 0) {
        kept = QStringLiteral("in %1 pieces, %2.part001 to .part%3 (a file-size limit allows no larger file)")
                   .arg(r.pieces)
                   .arg(r.file)
                   .arg(r.pieces, 3, 10, QLatin1Char('0'));
        use = QStringLiteral("cat %1.part* > %2")
                  .arg(shellQuoted(r.file), named ? shellQuoted(path) : QStringLiteral("FILE"));
    } else {
        kept = QStringLiteral("in %1").arg(r.file);
        if (named) use = QStringLiteral("mv -- %1 %2").arg(shellQuoted(r.file), shellQuoted(path));
    }
    if (r.recorded && named)
        use +=
            QStringLiteral(" && mv -- %1 %2")
                .arg(shellQuoted(tvcore::provenancePath(r.file)), shellQuoted(tvcore::provenancePath(path)));
    printError(program, QString(),
               QStringLiteral("what was read (%1) is kept %2%3, since %4 was not written%5")
                   .arg(what, kept, r.recorded ? QStringLiteral(", its record beside it") : QString(),
                        named ? QStringLiteral("the output") : QStringLiteral("standard output"),
                        use.isEmpty() ? QStringLiteral(": it holds what standard output was to receive")
                                      : QStringLiteral(": put it in place with  %1").arg(use)));
    return ExitOutput;
}

PairWrite::PairWrite(const char* program, const QString& path)
    : m_program(program), m_path(path), m_beside(recordsBeside(path)) {
    if (m_beside) m_lock = std::make_unique<tvcore::CapturePairLock>(path);
}

void PairWrite::failed() {
    m_lock.reset();
}

int PairWrite::record(const tvcore::Provenance* record, const QString& captureSha256) {
    if (!m_beside) return ExitOk;
    QString why;
    // No record of this capture: an old one of ours would describe another file.
    const bool ok = record ? tvcore::writeProvenanceForHash(m_path, *record, captureSha256, &why)
                           : tvcore::removeProvenance(m_path, &why);
    if (!ok && record) tvcore::removeProvenance(m_path, nullptr);
    m_lock.reset();
    if (ok) return ExitOk;
    reportRecordNotWritten(m_program, m_path, why);
    return ExitOutput;
}

tvcore::Provenance derivedRecord(const char* program, const QString& medium,
                                 QList<tvcore::Provenance::Source> sources, const QString& tableFile,
                                 const QString& tableName, const QString& form, qint64 count) {
    tvcore::Provenance r;
    r.program = QString::fromLatin1(program);
    r.version = QStringLiteral(TV_VERSION);
    r.medium = medium;
    r.tableFile = tableFile;
    r.tableName = tableName;
    r.settings = QJsonObject{{QStringLiteral("form"), form}};
    r.count = count;
    r.derivedFrom = std::move(sources);
    return r;
}

tvcore::Provenance derivedRecord(const char* program, const QString& medium, const QStringList& inputs,
                                 const QString& tableFile, const QString& tableName, const QString& form,
                                 qint64 count) {
    return derivedRecord(program, medium, sourcesOf(inputs), tableFile, tableName, form, count);
}

QList<tvcore::Provenance::Source> sourcesOf(const QStringList& inputs) {
    QList<tvcore::Provenance::Source> sources;
    for (const QString& in : inputs)
        sources << tvcore::sourceOf(in);
    return sources;
}

SourcesInBackground::SourcesInBackground(const QStringList& inputs, bool wanted) : m_inputs(inputs) {
    if (wanted) m_future = std::async(std::launch::async, [inputs] { return sourcesOf(inputs); });
}

QList<tvcore::Provenance::Source> SourcesInBackground::take() {
    return m_future.valid() ? m_future.get() : sourcesOf(m_inputs);
}

} // namespace tvcli
