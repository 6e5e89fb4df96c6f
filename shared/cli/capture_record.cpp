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
    const int written = writeOutput(program, path, data);
    if (written != ExitOk) {
        pair.failed();
        return written;
    }
    return pair.record(record, tvcore::sha256Of(data));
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

tvcore::Provenance derivedRecord(const char* program, const QString& medium, const QStringList& inputs,
                                 const QString& tableFile, const QString& tableName, const QString& form,
                                 qint64 count) {
    tvcore::Provenance r;
    r.program = QString::fromLatin1(program);
    r.version = QStringLiteral(TV_VERSION);
    r.medium = medium;
    r.tableFile = tableFile;
    r.tableName = tableName;
    r.settings = QJsonObject{{QStringLiteral("form"), form}};
    r.count = count;
    for (const QString& in : inputs)
        r.derivedFrom << tvcore::sourceOf(in);
    return r;
}

} // namespace tvcli
