#include "atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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

QString inputFileProblem(const QString& path, qint64 maxBytes) {
    if (path.isEmpty()) return QStringLiteral("no file name");
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? QStringLiteral("no such file")
                               : QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return QStringLiteral("it is a folder");
    if (S_ISFIFO(st.st_mode)) return QString();
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file (a device or a socket is never read)");
    if (maxBytes >= 0 && st.st_size > maxBytes)
        return QStringLiteral("it is %1 bytes long, more than such a file can be (at most %2)")
            .arg(qint64(st.st_size))
            .arg(maxBytes);
    return QString();
}

bool readAllBounded(QIODevice& device, QByteArray* data, qint64 maxBytes, QString* error) {
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const qint64 n = device.read(buffer, sizeof buffer);
        if (n < 0) {
            if (error) *error = device.errorString();
            return false;
        }
        if (n == 0 && (device.atEnd() || !device.waitForReadyRead(-1))) break;
        bytes.append(buffer, n);
        if (maxBytes >= 0 && bytes.size() > maxBytes) {
            if (error)
                *error = QStringLiteral("more than %1 bytes, more than such an input can be").arg(maxBytes);
            return false;
        }
    }
    *data = std::move(bytes);
    return true;
}

bool readWholeFile(const QString& path, QByteArray* data, QString* error, qint64 maxBytes) {
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("Cannot read \"%1\": %2").arg(path, why);
        if (data) data->clear();
        return false;
    };
    if (const QString problem = inputFileProblem(path, maxBytes); !problem.isEmpty()) return fail(problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    QByteArray bytes;
    QString why;
    // A pipe has no size to check beforehand: its reading stops at the limit.
    if (!readAllBounded(file, &bytes, maxBytes, &why)) return fail(why);
    if (file.error() != QFile::NoError) return fail(file.errorString());
    if (data) *data = std::move(bytes);
    return true;
}

} // namespace tvcore
