#include "atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tvcore {

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, why);
        return false;
    };
    if (path.isEmpty()) return fail(QStringLiteral("no file name"));
    if (QFileInfo(path).isDir()) return fail(QStringLiteral("it is a folder"));
    QSaveFile file(path);
    // Unbuffered: with Qt's write buffer, an error while the buffer is flushed at commit() goes
    // unnoticed and a truncated file would replace the good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file.errorString());
    if (file.write(data) != data.size() || !file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

bool readWholeFile(const QString& path, QByteArray* data, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("Cannot read \"%1\": %2").arg(path, why);
        if (data) data->clear();
        return false;
    };
    if (path.isEmpty()) return fail(QStringLiteral("no file name"));
    const QFileInfo fi(path);
    if (fi.isDir()) return fail(QStringLiteral("it is a folder"));
    if (!fi.exists()) return fail(QStringLiteral("no such file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError) return fail(file.errorString());
    if (data) *data = std::move(bytes);
    return true;
}

} // namespace tvcore
