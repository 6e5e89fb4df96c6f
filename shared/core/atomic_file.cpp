#include "atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvcore {

namespace {

// The descriptor a name such as /dev/stdout or /proc/self/fd/3 stands for, else -1. Such a name reaches
// whatever this process has open there (a pipe, a socket, a terminal, a file opened for appending),
// which opening the name anew does not always (a socket cannot be opened by name).
int descriptorNamed(const QString& path) {
    if (path == QLatin1String("/dev/stdout")) return 1;
    if (path == QLatin1String("/dev/stderr")) return 2;
    for (const QLatin1String prefix : {QLatin1String("/dev/fd/"), QLatin1String("/proc/self/fd/")}) {
        if (!path.startsWith(prefix)) continue;
        bool ok = false;
        const int fd = path.mid(prefix.size()).toInt(&ok);
        return ok && fd >= 0 ? fd : -1;
    }
    return -1;
}

} // namespace

OutputKind outputKind(const QString& path, QString* why, int* descriptor) {
    const int fd = descriptorNamed(path);
    if (descriptor) *descriptor = fd;
    if (fd >= 0) return OutputKind::Stream;
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return OutputKind::File;
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return OutputKind::File; // a folder: refused on writing
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return OutputKind::Stream;
    if (why)
        *why = QStringLiteral("it is a special file (%1) that is never written: only a pipe, a character "
                              "device or standard output is")
                   .arg(S_ISBLK(st.st_mode)    ? QStringLiteral("a block device")
                        : S_ISSOCK(st.st_mode) ? QStringLiteral("a socket")
                                               : QStringLiteral("of another kind"));
    return OutputKind::Refused;
}

int openStreamOutput(const QString& path) {
    int fd = -1;
    if (outputKind(path, nullptr, &fd) != OutputKind::Stream) {
        errno = EINVAL;
        return -1;
    }
    if (fd >= 0) return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // No O_TRUNC: a device has nothing to truncate, and a pipe's reader takes what comes. Opening a pipe
    // waits for its reader, as any writer into a pipe does.
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
}

bool writeAllTo(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, qint64(1) << 30)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, why);
        return false;
    };
    if (path.isEmpty()) return fail(QStringLiteral("no file name"));
    QString refused;
    switch (outputKind(path, &refused)) {
    case OutputKind::Refused:
        return fail(refused);
    case OutputKind::Stream: {
        const int fd = openStreamOutput(path);
        if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
        const bool written = writeAllTo(fd, data.constData(), data.size());
        const int savedErrno = errno;
        const bool closed = ::close(fd) == 0 || errno == EINTR;
        if (!written || !closed)
            return fail(QString::fromLocal8Bit(std::strerror(written ? errno : savedErrno)));
        return true;
    }
    case OutputKind::File:
        break;
    }
    if (QFileInfo(path).isDir()) return fail(QStringLiteral("it is a folder"));
    QSaveFile file(path);
    // Unbuffered: with Qt's write buffer, an error while the buffer is flushed at commit() goes
    // unnoticed and a truncated file would replace the good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file.errorString());
    QString why;
    if (!writeWhole(file, data.constData(), data.size(), &why) || !file.flush()) {
        if (why.isEmpty()) why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

bool writeWhole(QFileDevice& file, const char* data, qint64 size, QString* why) {
    qint64 done = 0;
    for (int attempt = 0; attempt < 2 && done < size; ++attempt) {
        const qint64 n = file.write(data + done, size - done);
        if (n < 0) break;
        done += n;
    }
    if (done == size) return true;
    if (why) *why = file.errorString();
    return false;
}

namespace {
std::atomic<bool> pipesRefused{false};
}

void refusePipesAsInputs() {
    pipesRefused.store(true);
}

QString inputFileProblem(const QString& path, qint64 maxBytes) {
    if (path.isEmpty()) return QStringLiteral("no file name");
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? QStringLiteral("no such file")
                               : QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return QStringLiteral("it is a folder");
    if (S_ISFIFO(st.st_mode))
        return pipesRefused.load()
                   ? QStringLiteral("it is a pipe, not a regular file (only files are opened)")
                   : QString();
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
    // A file says its size: held at once rather than grown by doubling as it is read.
    if (!device.isSequential() && device.size() > 0 && (maxBytes < 0 || device.size() <= maxBytes))
        bytes.reserve(device.size());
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
