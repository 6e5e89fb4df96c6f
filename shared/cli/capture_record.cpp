#include "capture_record.h"

#include "cli_support.h"

#include <QFileInfo>
#include <QJsonObject>

#include <memory>

namespace tvcli {

bool recordsBeside(const QString& path) {
    if (path.isEmpty() || path == QLatin1String("-")) return false;
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

int writeCaptureOutput(const char* program, const QString& path, const QByteArray& data,
                       const tvcore::Provenance* record) {
    PairWrite pair(program, path);
    // The digest is found while the capture is written, not after.
    std::future<QString> digest;
    if (record && pair.beside())
        digest = std::async(std::launch::async, [&data] { return tvcore::sha256Of(data); });
    const int written = writeOutput(program, path, data);
    const QString sha = digest.valid() ? digest.get() : QString();
    if (written != ExitOk) {
        pair.failed();
        return written;
    }
    return pair.record(record, sha);
}

PairWrite::PairWrite(const char* program, const QString& path)
    : m_program(program), m_path(path), m_beside(recordsBeside(path)) {
    if (!m_beside) return;
    m_lock = std::make_unique<tvcore::CapturePairLock>(path);
    m_old = tvcore::setAsideProvenance(path);
}

void PairWrite::failed() {
    if (m_beside) tvcore::restoreProvenance(m_path, m_old);
    m_old.clear();
    m_lock.reset();
}

int PairWrite::record(const tvcore::Provenance* record, const QString& captureSha256) {
    if (!m_beside) return ExitOk;
    QString why;
    const bool ok = record ? tvcore::writeProvenanceForHash(m_path, *record, captureSha256, &why) : true;
    m_lock.reset();
    if (ok) return ExitOk;
    printError(m_program, tvcore::provenancePath(m_path), QStringLiteral("record not written: %1").arg(why));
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

tvcore::Provenance::Source sourceRead(const QString& path, const QString& sha256) {
    if (sha256.isEmpty()) return tvcore::sourceOf(path);
    return {QFileInfo(path).absoluteFilePath(), sha256};
}

SourcesInBackground::SourcesInBackground(const QStringList& inputs, bool wanted) : m_inputs(inputs) {
    if (wanted) m_future = std::async(std::launch::async, [inputs] { return sourcesOf(inputs); });
}

QList<tvcore::Provenance::Source> SourcesInBackground::take() {
    return m_future.valid() ? m_future.get() : sourcesOf(m_inputs);
}

} // namespace tvcli
