#include "provenance.h"

#include "atomic_file.h"
#include "sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvcore {

namespace {

QString sha256(const QByteArray& bytes) {
    return sha256Hex(bytes);
}

QString hex4(quint16 v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0'));
}

} // namespace

QString sha256Of(const QByteArray& bytes) {
    return sha256(bytes);
}

QString provenancePath(const QString& capturePath) {
    return capturePath + QStringLiteral(".json");
}

namespace {

QJsonObject tableObject(const QString& file, const QString& name) {
    QJsonObject table;
    if (file.isEmpty()) return table;
    const QFileInfo info(file);
    QByteArray bytes;
    const bool readable = readWholeFile(file, &bytes);
    table.insert(QStringLiteral("name"), name.isEmpty() ? info.completeBaseName() : name);
    table.insert(QStringLiteral("file"), info.absoluteFilePath());
    // A table that cannot be read back any more is named without a checksum rather than a wrong one.
    table.insert(QStringLiteral("sha256"), readable ? QJsonValue(sha256(bytes)) : QJsonValue());
    return table;
}

QByteArray recordJson(const Provenance& p, const QString& captureSha) {
    const QDateTime created = (p.created.isValid() ? p.created : QDateTime::currentDateTimeUtc()).toUTC();
    const bool rendered = !p.renderTableFile.isEmpty() && QFileInfo(p.renderTableFile).absoluteFilePath() !=
                                                              QFileInfo(p.tableFile).absoluteFilePath();
    QJsonObject o{{QStringLiteral("program"), p.program},
                  {QStringLiteral("version"), p.version},
                  {QStringLiteral("created"), created.toString(Qt::ISODate)},
                  {QStringLiteral("medium"), p.medium},
                  {QStringLiteral("table"), rendered ? tableObject(p.renderTableFile, p.renderTableName)
                                                     : tableObject(p.tableFile, p.tableName)},
                  {QStringLiteral("settings"), p.settings},
                  {QStringLiteral("count"), p.count},
                  {QStringLiteral("sha256"), captureSha}};
    if (rendered) o.insert(QStringLiteral("reading_table"), tableObject(p.tableFile, p.tableName));
    if (!p.label.isEmpty()) o.insert(QStringLiteral("label"), p.label);
    if (!p.notes.isEmpty()) o.insert(QStringLiteral("notes"), QJsonArray::fromStringList(p.notes));
    for (auto it = p.extra.begin(); it != p.extra.end(); ++it)
        o.insert(it.key(), it.value());
    if (!p.derivedFrom.isEmpty()) {
        // Made from files, not read: what a reader, an end or faults would say does not apply.
        QJsonArray sources;
        for (const Provenance::Source& s : p.derivedFrom)
            sources.append(QJsonObject{
                {QStringLiteral("file"), s.file},
                {QStringLiteral("sha256"), s.sha256.isEmpty() ? QJsonValue() : QJsonValue(s.sha256)}});
        o.insert(QStringLiteral("derived_from"), sources);
        return QJsonDocument(o).toJson(QJsonDocument::Indented);
    }
    QJsonObject reader{{QStringLiteral("vendor"), hex4(p.vendor)},
                       {QStringLiteral("product"), hex4(p.product)},
                       {QStringLiteral("simulated"), p.simulated}};
    if (p.simulated)
        reader.insert(QStringLiteral("file"),
                      p.simulatedFile.isEmpty() ? QString() : QFileInfo(p.simulatedFile).absoluteFilePath());
    o.insert(QStringLiteral("reader"), reader);
    o.insert(QStringLiteral("end"), p.end);
    o.insert(QStringLiteral("alarms"), QJsonArray::fromStringList(p.alarms));
    QJsonArray faults;
    for (const Provenance::Fault& f : p.faults)
        faults.append(QJsonObject{{QStringLiteral("at"), f.at},
                                  {QStringLiteral("what"), f.what},
                                  {QStringLiteral("recovered"), f.recovered}});
    o.insert(QStringLiteral("faults"), faults);
    QJsonArray readings;
    if (p.readings.isEmpty()) {
        readings.append(QJsonObject{{QStringLiteral("start"), 1},
                                    {QStringLiteral("count"), p.count},
                                    {QStringLiteral("end"), p.end}});
    } else {
        for (const Provenance::Reading& r : p.readings)
            readings.append(QJsonObject{{QStringLiteral("start"), r.start},
                                        {QStringLiteral("count"), r.count},
                                        {QStringLiteral("end"), r.end}});
    }
    o.insert(QStringLiteral("readings"), readings);
    if (!p.verified.isEmpty()) o.insert(QStringLiteral("verified"), p.verified);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace

QByteArray provenanceJson(const Provenance& p, const QByteArray& capture) {
    return recordJson(p, sha256(capture));
}

Provenance::Source sourceOf(const QString& path) {
    Provenance::Source s;
    if (path.isEmpty() || path == QLatin1String("-")) {
        s.file = QStringLiteral("-");
        return s;
    }
    s.file = QFileInfo(path).absoluteFilePath();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return s;
    Sha256 hash;
    QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0) return s; // no digest rather than the digest of part of the file
        if (n == 0) break;
        hash.add(piece.constData(), std::size_t(n));
    }
    s.sha256 = hash.hex();
    return s;
}

bool isOurProvenance(const QString& recordPath) {
    QFile file(recordPath);
    if (!QFileInfo(recordPath).isFile() || QFileInfo(recordPath).size() > (qint64(1) << 24) ||
        !file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    const QString program = o.value(QStringLiteral("program")).toString();
    const bool ours =
        program.startsWith(QLatin1String("tarvel")) || program.startsWith(QLatin1String("zazozid"));
    return ours && o.contains(QStringLiteral("sha256")) && o.contains(QStringLiteral("medium"));
}

bool writeProvenanceForHash(const QString& capturePath, const Provenance& p, const QString& captureSha256,
                            QString* why) {
    return writeFileAtomically(provenancePath(capturePath), recordJson(p, captureSha256), why);
}

bool removeProvenance(const QString& capturePath, QString* why) {
    const QString record = provenancePath(capturePath);
    if (!isOurProvenance(record)) return true;
    QFile file(record);
    if (file.remove()) return true;
    if (why) *why = QStringLiteral("%1: %2").arg(record, file.errorString());
    return false;
}

CapturePairLock::CapturePairLock(const QString& capturePath) {
    // The folder, not a file of its own: a lock file would be one more file left beside the capture.
    const QByteArray folder = QFile::encodeName(QFileInfo(capturePath).absolutePath());
    m_fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) return;
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

CapturePairLock::~CapturePairLock() {
    if (m_fd >= 0) ::close(m_fd); // closing lets the lock go
}

namespace {

// The process's file-creation mask, which mkstemp's private 0600 does not follow: a record is as readable
// as any file this program makes. Read rather than set and put back, which would leave other threads a
// moment without one.
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}

// A file written in full beside its place, put in place only by commit(): unbuffered, so that a write that
// fails is seen now rather than at commit, and synced, so that commit's own sync finds nothing left to do
// and the capture's rename and its record's follow each other closely.
bool writeBeside(QSaveFile& file, const QByteArray& data, QString* why) {
    QString reason;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
    } else if (!writeWhole(file, data.constData(), data.size(), &reason) || !file.flush()) {
        if (reason.isEmpty()) reason = file.errorString();
        file.cancelWriting();
    } else {
        ::fsync(file.handle());
        return true;
    }
    if (why) *why = QStringLiteral("Cannot write \"%1\": %2").arg(file.fileName(), reason);
    return false;
}

} // namespace

QByteArray provenanceJsonForHash(const Provenance& p, const QString& captureSha256) {
    return recordJson(p, captureSha256);
}

int writeCapturePair(const QString& capturePath, const QByteArray& capture,
                     const std::function<QByteArray()>& recordBytes, QString* why) {
    // A pipe or a device has no folder of its own to keep a record beside it.
    if (outputKind(capturePath) != OutputKind::File)
        return writeFileAtomically(capturePath, capture, why) ? 0 : 1;
    if (QFileInfo(capturePath).isDir()) {
        if (why) *why = QStringLiteral("Cannot write \"%1\": it is a folder").arg(capturePath);
        return 1;
    }
    const CapturePairLock lock(capturePath);
    QSaveFile file(capturePath);
    if (!writeBeside(file, capture, why)) return 1;
    // Nothing beside the capture changes until the capture is in place: a kill before it leaves the old
    // pair as it was, and an old record is never taken from the old capture it describes. The record waits
    // whole and synced under a name of its own, so that its place is taken by one rename right after the
    // capture's.
    QString recordWhy;
    QByteArray waiting;
    if (recordBytes) {
        const QByteArray json = recordBytes();
        // A short name of its own: the longest capture name leaves no room for a suffix on the record's.
        waiting = QFile::encodeName(QFileInfo(capturePath).absolutePath()) + "/.record-XXXXXX";
        const int fd = ::mkostemp(waiting.data(), O_CLOEXEC);
        const bool written = fd >= 0 && writeAllTo(fd, json.constData(), json.size()) &&
                             ::fchmod(fd, 0666 & ~currentUmask()) == 0 && ::fsync(fd) == 0;
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (!written) {
            if (fd >= 0) ::unlink(waiting.constData());
            waiting.clear();
            recordWhy = QStringLiteral("Cannot write \"%1\": %2")
                            .arg(provenancePath(capturePath), QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    if (!file.commit()) {
        if (why) *why = QStringLiteral("Cannot write \"%1\": %2").arg(capturePath, file.errorString());
        if (!waiting.isEmpty()) ::unlink(waiting.constData());
        return 1;
    }
    if (!waiting.isEmpty()) {
        if (::rename(waiting.constData(), QFile::encodeName(provenancePath(capturePath)).constData()) == 0)
            return 0;
        recordWhy = QStringLiteral("Cannot write \"%1\": %2")
                        .arg(provenancePath(capturePath), QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(waiting.constData());
    }
    // No record of this capture: an old one of ours would describe another file.
    QString removeWhy;
    const bool removed = removeProvenance(capturePath, &removeWhy);
    if (!recordBytes && removed) return 0;
    if (why) *why = !recordWhy.isEmpty() ? recordWhy : QStringLiteral("Cannot remove %1").arg(removeWhy);
    return 2;
}

int writeCaptureAndRecord(const QString& capturePath, const QByteArray& capture, const Provenance* record,
                          QString* why) {
    if (!record) return writeCapturePair(capturePath, capture, nullptr, why);
    return writeCapturePair(
        capturePath, capture, [&] { return provenanceJson(*record, capture); }, why);
}

bool writeProvenance(const QString& capturePath, const Provenance& p, const QByteArray& capture,
                     QString* why) {
    // A capture sent into a pipe or a device has no folder of its own to keep a record beside it.
    if (outputKind(capturePath) != OutputKind::File) return true;
    return writeFileAtomically(provenancePath(capturePath), provenanceJson(p, capture), why);
}

namespace {

// Where a capture made from files came from.
QStringList describeDerived(const QJsonObject& o) {
    QStringList files;
    for (const QJsonValue& v : o.value(QStringLiteral("derived_from")).toArray())
        files << v.toObject().value(QStringLiteral("file")).toString();
    return {QStringLiteral("Made %1 by %2 %3 from %4")
                .arg(o.value(QStringLiteral("created")).toString(),
                     o.value(QStringLiteral("program")).toString(),
                     o.value(QStringLiteral("version")).toString(), files.join(QStringLiteral(", ")))};
}

// How a capture was read: the reader, the table, the end, the readings and the failed exchanges.
QStringList describeReading(const QJsonObject& o) {
    const QJsonObject reader = o.value(QStringLiteral("reader")).toObject();
    const QJsonObject table = o.value(QStringLiteral("table")).toObject();
    QStringList lines;
    lines << QStringLiteral("Read %1 by %2 %3 (%4 %5 reader %6:%7)")
                 .arg(o.value(QStringLiteral("created")).toString(),
                      o.value(QStringLiteral("program")).toString(),
                      o.value(QStringLiteral("version")).toString(),
                      o.value(QStringLiteral("medium")).toString(),
                      reader.value(QStringLiteral("simulated")).toBool() ? QStringLiteral("simulated")
                                                                         : QStringLiteral("real"),
                      reader.value(QStringLiteral("vendor")).toString(),
                      reader.value(QStringLiteral("product")).toString());
    lines << QStringLiteral("Table %1; %2 read; the reading ended on: %3")
                 .arg(table.value(QStringLiteral("name")).toString())
                 .arg(o.value(QStringLiteral("count")).toInteger())
                 .arg(o.value(QStringLiteral("end")).toString());
    const QJsonArray readings = o.value(QStringLiteral("readings")).toArray();
    if (readings.size() > 1)
        lines << QStringLiteral("%1 readings: a gap may follow a reading that ended on a device error")
                     .arg(readings.size());
    qint64 lost = 0;
    qint64 recovered = 0;
    for (const QJsonValue& v : o.value(QStringLiteral("faults")).toArray())
        (v.toObject().value(QStringLiteral("recovered")).toBool() ? recovered : lost) += 1;
    if (lost + recovered > 0)
        lines << QStringLiteral("%1 exchange(s) failed: %2 retried and recovered, %3 not")
                     .arg(lost + recovered)
                     .arg(recovered)
                     .arg(lost);
    if (o.contains(QStringLiteral("verified")))
        lines << QStringLiteral("Format check when read: %1")
                     .arg(o.value(QStringLiteral("verified"))
                              .toObject()
                              .value(QStringLiteral("verdict"))
                              .toString());
    return lines;
}

} // namespace

QString describeProvenance(const QString& capturePath, const QByteArray& capture) {
    QByteArray bytes;
    if (!readWholeFile(provenancePath(capturePath), &bytes)) return QString();
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    if (o.isEmpty() || !o.contains(QStringLiteral("sha256"))) return QString();
    QStringList lines = o.contains(QStringLiteral("derived_from")) ? describeDerived(o) : describeReading(o);
    if (const QString label = o.value(QStringLiteral("label")).toString(); !label.isEmpty())
        lines << QStringLiteral("Label: %1").arg(label);
    for (const QJsonValue& note : o.value(QStringLiteral("notes")).toArray())
        lines << QStringLiteral("Note: %1").arg(note.toString());
    const bool same = o.value(QStringLiteral("sha256")).toString() == sha256(capture);
    lines << (same ? QStringLiteral("The file still has the bytes recorded (SHA-256 matches).")
                   : QStringLiteral(
                         "WARNING: the file's bytes differ from those recorded (SHA-256 does not match)."));
    return lines.join(QLatin1Char('\n'));
}

} // namespace tvcore
