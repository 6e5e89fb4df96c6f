#pragma once
// Whole files read and written by the tests, for fixtures and for what a program wrote. A fixture that
// cannot be written fails the test at once rather than as a puzzling refusal further on.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

// The file's bytes; empty when it cannot be read (a missing output reads as nothing written).
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes data as name in dir and answers its path (empty, and the test failed, when it cannot be written).
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString() << ": " << f.errorString().toStdString();
        return QString();
    }
    return path;
}

} // namespace testsupport
