#pragma once
// Writing a file whole: the old file stays intact unless the new one was written completely.
#include <QByteArray>
#include <QFileDevice>
#include <QString>

class QIODevice;

namespace tvcore {

// How an output named path is written.
enum class OutputKind {
    File,    // a regular file, or none yet: replaced through a temporary file and a rename
    Stream,  // a pipe (FIFO), a character device (/dev/null, a terminal) or an open descriptor named as a
             // file (/dev/stdout, /dev/fd/N): written directly, since replacing it would turn it into a
             // regular file that its reader never sees
    Refused, // any other special file (a block device, a socket): never written
};
// The kind of output path is, and for Refused why (without the path). A descriptor named as a file gives
// its number in *descriptor (else -1).
OutputKind outputKind(const QString& path, QString* why = nullptr, int* descriptor = nullptr);

// Opens a Stream output for writing (without truncating it): the descriptor to write to, or -1 with
// errno set. A descriptor named as a file is duplicated; close the answer once written.
int openStreamOutput(const QString& path);

// Writes all of data to the descriptor fd, through short writes and interruptions; false with errno set.
bool writeAllTo(int fd, const char* data, qint64 size);
// Writes all of data to file; false with *why set when it could not. A write that stopped part way (a full
// disk, a file-size limit) is tried once more for the rest, so that the reason is the system's own rather
// than Qt's "Unknown error" for a short write.
bool writeWhole(QFileDevice& file, const char* data, qint64 size, QString* why);

// Replaces the file at path with data through a temporary file and a rename, or writes a Stream output
// (see outputKind) directly. On failure answers false, leaves any older file untouched and, when error
// is given, says what went wrong (with the path).
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// The most read from one input file: captures and decks are held whole while they are decoded, and the
// largest real one is tens of megabytes.
inline constexpr qint64 kMaxInputBytes = qint64(256) << 20;

// Why the file at path cannot be taken as an input of at most maxBytes bytes (no limit when negative), or
// an empty string when it can. Only regular files and pipes are inputs: a device such as /dev/zero would
// be read without end. The reason does not name the file.
QString inputFileProblem(const QString& path, qint64 maxBytes = -1);

// From now on this process takes regular files only as inputs (inputFileProblem refuses pipes too): a
// desktop program has nobody to write into a pipe named as its table or its capture, and would wait for
// one before showing any window.
void refusePipesAsInputs();

// Reads a whole file of at most maxBytes bytes (no limit when negative); answers false with a message
// naming the file when it cannot be read or is no input (see inputFileProblem).
bool readWholeFile(const QString& path, QByteArray* data, QString* error = nullptr,
                   qint64 maxBytes = kMaxInputBytes);

// Reads at most maxBytes from an open device (a pipe, standard input), refusing more: false with the
// reason when there was more (no limit when negative).
bool readAllBounded(QIODevice& device, QByteArray* data, qint64 maxBytes, QString* error);

} // namespace tvcore
