/*
 * Writes a capture, and, when its path is a file or does not yet exist, the provenance record
 * beside it, turning failures into printed errors and exit codes. writeCaptureOutput hashes the
 * data on another thread while the pair is written, and waits for the digest only if the record is
 * built. keepReading falls back to a rescue file when the capture itself was not written, and
 * prints a shell command that puts it in place. PairWrite takes a pair lock at construction for
 * paths with a record, and record() or failed() releases it. derivedRecord and the source helpers
 * fill the record's fields, and SourcesInBackground can gather sources on a thread.
 */
#include "capture_record.h"

#include "cli_support.h"
#include "rescue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace tvcli {

// Empty and "-" mean standard output, which has no record beside it. An existing directory or
// other non-file gets none either.
bool recordsBeside(const QString& path) {
    if (path.isEmpty() || path == QLatin1String("-")) return false;
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

namespace {

// The record beside a capture that is in place could not be written: the capture is kept all the same.
void reportRecordNotWritten(const char* program, const QString& path, QString why) {
    // Only the first letter is lowered, so the reason reads on inside the sentence. An empty
    // reason is left as it is.
    if (!why.isEmpty()) why[0] = why[0].toLower();
    printError(program, path, QStringLiteral("the capture is written; its record is not: %1").arg(why));
}

// A name as a shell takes it whole.
QString shellQuoted(const QString& name) {
    QString quoted = name;
    // Each single quote becomes '\'' (close, escaped quote, reopen): it's gives 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

int writeCaptureOutput(const char* program, const QString& path, const QByteArray& data,
                       const tvcore::Provenance* record, bool* captureWritten) {
    // This is set first, so every return below leaves an accurate value.
    if (captureWritten) *captureWritten = false;
    if (!recordsBeside(path)) {
        const int written = writeOutput(program, path, data);
        if (captureWritten) *captureWritten = written == ExitOk;
        return written;
    }
    // The digest is found while the capture is written, and waited for only when its record is written.
    std::future<QString> digest;
    // The lambda captures data and digest by reference. Both outlive writeCapturePair, and
    // digest.get() blocks until the hashing thread ends. With no record, recordBytes stays empty.
    std::function<QByteArray()> recordBytes;
    if (record) {
        digest = std::async(std::launch::async, [&data] { return tvcore::sha256Of(data); });
        recordBytes = [&] { return tvcore::provenanceJsonForHash(*record, digest.get()); };
    }
    QString why;
    const int outcome = tvcore::writeCapturePair(path, data, recordBytes, &why);
    // Outcome 1 is taken as the capture not written. Outcome 2 means the capture was written but
    // its record was not.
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

int keepReading(const char* program, const char* app, const QString& path, const QByteArray& data,
                const tvcore::Provenance* record, const QString& what, const QString& suffix) {
    bool written = false;
    const int status = writeCaptureOutput(program, path, data, record, &written);
    // A rescue is tried only when the capture was not written. A written capture whose record
    // failed keeps its status.
    if (written) return status;
    const tvcore::Rescue r = tvcore::rescueCapture(QString::fromLatin1(app), path, data, record, suffix);
    // This mirrors the first test of recordsBeside: an empty path and "-" are standard output.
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
        // With 3 pieces of file x this reads x.part001 to .part003. The last number is padded to
        // three digits.
        kept = QStringLiteral("in %1 pieces, %2.part001 to .part%3 (a file-size limit allows no larger file)")
                   .arg(r.pieces)
                   .arg(r.file)
                   .arg(r.pieces, 3, 10, QLatin1Char('0'));
        // With no named output, the command directs to the placeholder FILE.
        use = QStringLiteral("cat %1.part* > %2")
                  .arg(shellQuoted(r.file), named ? shellQuoted(path) : QStringLiteral("FILE"));
    } else {
        kept = QStringLiteral("in %1").arg(r.file);
        // An unnamed single file gets no command, so the message below says what it holds instead.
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
    // The lock is held only for paths that get a record, until record() or failed() resets it.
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
    // A failed write also removes whatever record is there, so that none is left describing
    // another capture.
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
    // The settings hold only the form; anything else in them is replaced.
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

tvcore::Provenance::Source sourceRead(const QString& path, const QString& sha256) {
    // With no digest, sourceOf handles the path. With one, the given digest is paired with the
    // absolute path.
    if (sha256.isEmpty()) return tvcore::sourceOf(path);
    return {QFileInfo(path).absoluteFilePath(), sha256};
}

SourcesInBackground::SourcesInBackground(const QStringList& inputs, bool wanted) : m_inputs(inputs) {
    // The list is copied into the lambda, so the thread does not share the member.
    if (wanted) m_future = std::async(std::launch::async, [inputs] { return sourcesOf(inputs); });
}

QList<tvcore::Provenance::Source> SourcesInBackground::take() {
    // If nothing was started, the sources are found now on this thread. After get() the future is
    // no longer valid, so a second take() recomputes them.
    return m_future.valid() ? m_future.get() : sourcesOf(m_inputs);
}

} // namespace tvcli
