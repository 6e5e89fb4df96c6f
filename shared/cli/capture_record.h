#pragma once
// A command's capture and the record beside it (FILE.json), written so that the record always describes
// the capture it sits beside: both under the folder's pair lock, an old record of ours taken away first.
#include "provenance.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>

namespace tvcli {

// Whether a record belongs beside the output path: a regular file named with -o (not standard output,
// nor a FIFO or device written directly).
bool recordsBeside(const QString& path);

// Writes data to path as writeOutput does, and then the record (record non-null) or, when there is none,
// removes an old record of ours so that none is left describing another file. Answers ExitOk, or
// ExitOutput after reporting what could not be written; *captureWritten (when given) says whether the
// capture itself is in place, record or not.
int writeCaptureOutput(const char* program, const QString& path, const QByteArray& data,
                       const tvcore::Provenance* record, bool* captureWritten = nullptr);

// The output of a reading, whose frames or cards may not come again: written as writeCaptureOutput does,
// or, when the capture cannot be written there, kept in a rescue file in the user's data folder
// ($XDG_DATA_HOME/APP/rescued/), named on standard error with how to put it in its place. what names what
// was read ("614400 frames", "12 cards"); suffix is the output form's extension, for a rescue of standard
// output. Answers ExitOk, or ExitOutput after saying what is kept where.
int keepReading(const char* program, const char* app, const QString& path, const QByteArray& data,
                const tvcore::Provenance* record, const QString& what, const QString& suffix);

// A capture written in pieces (StreamedOutput): hold a PairWrite over its finish(); once the capture is
// in place, record() writes its record for the SHA-256 of the bytes written, or removes an old one.
class PairWrite {
public:
    PairWrite(const char* program, const QString& path);
    // Whether a record belongs beside this output (recordsBeside).
    bool beside() const { return m_beside; }
    // The capture could not be written: the old pair stays as it was.
    void failed();
    // Answers ExitOk, or ExitOutput after reporting why.
    int record(const tvcore::Provenance* record, const QString& captureSha256);

private:
    const char* m_program;
    QString m_path;
    bool m_beside;
    std::unique_ptr<tvcore::CapturePairLock> m_lock;
};

// The record of a capture made from files (decode, merge, sort): the program, the medium, the table the
// output was rendered with, the output form, the count, and "derived_from" for each input.
tvcore::Provenance derivedRecord(const char* program, const QString& medium, const QStringList& inputs,
                                 const QString& tableFile, const QString& tableName, const QString& form,
                                 qint64 count);
// The same with the inputs' names and digests found already (sourcesOf).
tvcore::Provenance derivedRecord(const char* program, const QString& medium,
                                 QList<tvcore::Provenance::Source> sources, const QString& tableFile,
                                 const QString& tableName, const QString& form, qint64 count);
QList<tvcore::Provenance::Source> sourcesOf(const QStringList& inputs);
// An input whose digest was found in the pass that read it (sha256), else (empty) by sourceOf.
tvcore::Provenance::Source sourceRead(const QString& path, const QString& sha256);

// The inputs' digests, found on a thread of their own while a long command works (for three reads of
// 16 MiB, a few hundredths of a second of processor), when its output will have a record beside it.
class SourcesInBackground {
public:
    SourcesInBackground(const QStringList& inputs, bool wanted);
    QList<tvcore::Provenance::Source> take();

private:
    QStringList m_inputs;
    std::future<QList<tvcore::Provenance::Source>> m_future;
};

} // namespace tvcli
