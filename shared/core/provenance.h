#pragma once
// The record kept beside a capture: FILE.json next to FILE, saying when, with what reader, under which
// table and settings the capture was made, each reading that added to it, every exchange that failed, how
// the reading ended and the SHA-256 of the capture's bytes as written; or, for a capture made from other
// files, which files. The capture itself is never touched by it.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tvcore {

struct Provenance {
    QString program; // "tarvel", "tarvel-cli", ...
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
    QString end; // "leader", "stop code", "stop request", "idle", "hopper empty", "alarm", "device error"
    QStringList alarms; // alarm keys met
    // The format check of the capture ("format", "ok", "problems", "verdict") when it holds a format a
    // medium's core recognises; empty: the record has no "verified".
    QJsonObject verified;

    // The table the file was rendered with, when it is not the reading's (a text saved after the table
    // changed): "table" then names this one and "reading_table" the reading's.
    QString renderTableFile;
    QString renderTableName;

    // Every exchange that failed during the readings that made the capture.
    struct Fault {
        qint64 at = 0; // frame or card number (from 1) where it happened
        QString what;  // "timeout", "write error", "stale handle", "unplug", "short reply"
        bool recovered = false;
    };
    QList<Fault> faults;
    // Each reading that added to the capture, so that a capture continued after a device error says where
    // its gap may be.
    struct Reading {
        qint64 start = 1; // first frame or card (from 1)
        qint64 count = 0;
        QString end;
    };
    QList<Reading> readings;
    // A capture written from other files instead of read: no reader, the files it was made from.
    struct Source {
        QString file;
        QString sha256; // empty when the input could not be read again (standard input)
    };
    QList<Source> derivedFrom;
    // The medium's name (as written on its box or punched in its leader) and the operator's notes, as given;
    // the record holds them only when they were given.
    QString label;
    QStringList notes;
    // What a command that made the capture adds of its own (a scan's pictures and doubts), kept as given.
    QJsonObject extra;
};

// A source entry for a file: its absolute path and the SHA-256 of its bytes (read in pieces).
Provenance::Source sourceOf(const QString& path);

// Whether the file at path is a record this software wrote (so that it may be removed with its capture).
bool isOurProvenance(const QString& recordPath);

// The SHA-256 of bytes, as the record gives it (lowercase hexadecimal).
QString sha256Of(const QByteArray& bytes);

// Where the record of a capture goes: the capture's own path plus ".json".
QString provenancePath(const QString& capturePath);

// The record as JSON, for the capture bytes given.
QByteArray provenanceJson(const Provenance& p, const QByteArray& capture);

// Writes the record beside the capture, atomically. False with the reason when it cannot be written.
bool writeProvenance(const QString& capturePath, const Provenance& p, const QByteArray& capture,
                     QString* why);
// The same with the capture's SHA-256 already known (a capture written in pieces).
bool writeProvenanceForHash(const QString& capturePath, const Provenance& p, const QString& captureSha256,
                            QString* why);

// Removes a record of ours beside capturePath (a capture written without one must not keep a record of
// an earlier file). False with the reason when one is there and cannot be removed.
bool removeProvenance(const QString& capturePath, QString* why);

// Two programs writing the same capture at once must leave a capture and the record that describes it:
// the capture and its record are written while this lock on their folder is held (an advisory lock that
// every writer of this software takes; other folders are not held up).
class CapturePairLock {
public:
    explicit CapturePairLock(const QString& capturePath);
    ~CapturePairLock();
    CapturePairLock(const CapturePairLock&) = delete;
    CapturePairLock& operator=(const CapturePairLock&) = delete;

private:
    int m_fd = -1;
};

// The whole pair, under the lock, in the one order that a kill at any moment leaves either the old capture
// with its old record, the new capture with its new record, or the new capture alone: the capture and its
// record are both written in full beside their places first, then the capture is put in place, then its
// record (record non-null) or, without one, an old record of ours is taken away. Only the instant between
// those two renames shows the new capture beside the old record, whose SHA-256 then names other bytes.
// Answers 0, 1 when the capture could not be written (nothing changed), 2 when the record could not be
// written or an old one removed (the capture was); why says what went wrong.
int writeCaptureAndRecord(const QString& capturePath, const QByteArray& capture, const Provenance* record,
                          QString* why);
// The same, with the record's bytes given by recordBytes once the capture is written beside its place (a
// digest found meanwhile on another thread can be waited for there). A null recordBytes writes no record.
int writeCapturePair(const QString& capturePath, const QByteArray& capture,
                     const std::function<QByteArray()>& recordBytes, QString* why);
// The record as JSON for a capture whose SHA-256 is already known.
QByteArray provenanceJsonForHash(const Provenance& p, const QString& captureSha256);

// A few lines for the operator about the record beside a capture (empty when there is none, or it is not
// a record): when and how it was read, and whether the capture still has the bytes the record names.
QString describeProvenance(const QString& capturePath, const QByteArray& capture);

} // namespace tvcore
