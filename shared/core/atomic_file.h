#pragma once
// Writing a file whole: the old file stays intact unless the new one was written completely.
#include <QByteArray>
#include <QString>

namespace tvcore {

// Replaces the file at path with data through a temporary file and a rename. On failure answers false,
// leaves any older file untouched and, when error is given, says what went wrong (with the path).
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Reads a whole file; answers false with a message naming the file when it cannot be read.
bool readWholeFile(const QString& path, QByteArray* data, QString* error = nullptr);

} // namespace tvcore
