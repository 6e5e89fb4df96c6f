#include "provenance.h"

#include "atomic_file.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace tvcore {

namespace {

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString hex4(quint16 v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0'));
}

} // namespace

QString provenancePath(const QString& capturePath) {
    return capturePath + QStringLiteral(".json");
}

QByteArray provenanceJson(const Provenance& p, const QByteArray& capture) {
    QJsonObject reader{{QStringLiteral("vendor"), hex4(p.vendor)},
                       {QStringLiteral("product"), hex4(p.product)},
                       {QStringLiteral("simulated"), p.simulated}};
    if (p.simulated)
        reader.insert(QStringLiteral("file"), p.simulatedFile.isEmpty()
                                                  ? QString()
                                                  : QFileInfo(p.simulatedFile).absoluteFilePath());
    QJsonObject table;
    if (!p.tableFile.isEmpty()) {
        const QFileInfo info(p.tableFile);
        QByteArray bytes;
        const bool readable = readWholeFile(p.tableFile, &bytes);
        table.insert(QStringLiteral("name"), p.tableName.isEmpty() ? info.completeBaseName() : p.tableName);
        table.insert(QStringLiteral("file"), info.absoluteFilePath());
        // A table that cannot be read back any more is named without a checksum rather than a wrong one.
        table.insert(QStringLiteral("sha256"), readable ? QJsonValue(sha256(bytes)) : QJsonValue());
    }
    const QDateTime created = (p.created.isValid() ? p.created : QDateTime::currentDateTimeUtc()).toUTC();
    QJsonObject o{{QStringLiteral("program"), p.program},
                  {QStringLiteral("version"), p.version},
                  {QStringLiteral("created"), created.toString(Qt::ISODate)},
                  {QStringLiteral("medium"), p.medium},
                  {QStringLiteral("reader"), reader},
                  {QStringLiteral("table"), table},
                  {QStringLiteral("settings"), p.settings},
                  {QStringLiteral("count"), p.count},
                  {QStringLiteral("end"), p.end},
                  {QStringLiteral("alarms"), QJsonArray::fromStringList(p.alarms)},
                  {QStringLiteral("sha256"), sha256(capture)}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool writeProvenance(const QString& capturePath, const Provenance& p, const QByteArray& capture, QString* why) {
    // A capture sent into a pipe or a device has no folder of its own to keep a record beside it.
    if (outputKind(capturePath) != OutputKind::File) return true;
    return writeFileAtomically(provenancePath(capturePath), provenanceJson(p, capture), why);
}

QString describeProvenance(const QString& capturePath, const QByteArray& capture) {
    QByteArray bytes;
    if (!readWholeFile(provenancePath(capturePath), &bytes)) return QString();
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    if (o.isEmpty() || !o.contains(QStringLiteral("sha256"))) return QString();
    const QJsonObject reader = o.value(QStringLiteral("reader")).toObject();
    const QJsonObject table = o.value(QStringLiteral("table")).toObject();
    QStringList lines;
    lines << QStringLiteral("Read %1 by %2 %3 (%4 %5 reader %6:%7)")
                 .arg(o.value(QStringLiteral("created")).toString(), o.value(QStringLiteral("program")).toString(),
                      o.value(QStringLiteral("version")).toString(), o.value(QStringLiteral("medium")).toString(),
                      reader.value(QStringLiteral("simulated")).toBool() ? QStringLiteral("simulated")
                                                                          : QStringLiteral("real"),
                      reader.value(QStringLiteral("vendor")).toString(),
                      reader.value(QStringLiteral("product")).toString());
    lines << QStringLiteral("Table %1; %2 read; the reading ended on: %3")
                 .arg(table.value(QStringLiteral("name")).toString())
                 .arg(o.value(QStringLiteral("count")).toInteger())
                 .arg(o.value(QStringLiteral("end")).toString());
    const bool same = o.value(QStringLiteral("sha256")).toString() == sha256(capture);
    lines << (same ? QStringLiteral("The file still has the bytes recorded (SHA-256 matches).")
                   : QStringLiteral("WARNING: the file's bytes differ from those recorded (SHA-256 does not match)."));
    return lines.join(QLatin1Char('\n'));
}

} // namespace tvcore
