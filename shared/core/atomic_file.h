#pragma once
// Writing a file whole: the old file stays intact unless the new one was written completely.
#include <QByteArray>
#include <QString>

class QIODevice;

namespace tvcore {

// Replaces the file at path with data through a temporary file and a rename. On failure answers false,
// leaves any older file untouched and, when error is given, says what went wrong (with the path).
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Why the file at path cannot be taken as an input of at most maxBytes bytes (no limit when negative), or
// an empty string when it can. Only regular files and pipes are inputs: a device such as /dev/zero would
// be read without end. The reason does not name the file.
QString inputFileProblem(const QString& path, qint64 maxBytes = -1);

// Reads a whole file of at most maxBytes bytes (no limit when negative); answers false with a message
// naming the file when it cannot be read or is no input (see inputFileProblem).
bool readWholeFile(const QString& path, QByteArray* data, QString* error = nullptr, qint64 maxBytes = -1);

// Reads at most maxBytes from an open device (a pipe, standard input), refusing more: false with the
// reason when there was more (no limit when negative).
bool readAllBounded(QIODevice& device, QByteArray* data, qint64 maxBytes, QString* error);

} // namespace tvcore
