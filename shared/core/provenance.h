#pragma once
// The record kept beside a capture that a reading produced: FILE.json next to FILE, saying when, with what
// reader, under which table and settings the capture was made, how the reading ended and the SHA-256 of
// the capture's bytes as written. The capture itself is never touched by it.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tvcore {

struct Provenance {
    QString program;   // "tarvel", "tarvel-cli", ...
    QString version;
    QDateTime created; // now (UTC) when not set
    QString medium;    // "tape" or "cards"
    quint16 vendor = 0;
    quint16 product = 0;
    bool simulated = false;
    QString simulatedFile; // the simulated reader's medium, when simulated
    QString tableFile;     // the code table in force; its name and SHA-256 are taken from it
    QString tableName;     // the table's display name, when it has one (else the file's base name)
    QJsonObject settings;  // the reading options in force
    qint64 count = 0;      // frames or cards captured
    QString end;           // "leader", "stop code", "stop request", "idle", "hopper empty", "alarm", "device error"
    QStringList alarms;    // alarm keys met
    // The format check of the capture ("format", "ok", "problems", "verdict") when it holds a format a
    // medium's core recognises; empty: the record has no "verified".
    QJsonObject verified;
};

// Where the record of a capture goes: the capture's own path plus ".json".
QString provenancePath(const QString& capturePath);

// The record as JSON, for the capture bytes given.
QByteArray provenanceJson(const Provenance& p, const QByteArray& capture);

// Writes the record beside the capture, atomically. False with the reason when it cannot be written.
bool writeProvenance(const QString& capturePath, const Provenance& p, const QByteArray& capture, QString* why);

// A few lines for the operator about the record beside a capture (empty when there is none, or it is not
// a record): when and how it was read, and whether the capture still has the bytes the record names.
QString describeProvenance(const QString& capturePath, const QByteArray& capture);

} // namespace tvcore
