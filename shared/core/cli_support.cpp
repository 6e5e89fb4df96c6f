/*
 * Formats error lines for standard error and writes a program's output either to standard output
 * or atomically to a file. Each failure is turned into a message and the ExitOutput status.
 */
#include "cli_support.h"

#include "atomic_file.h"

#include <cstdio>

namespace tvcli {

void printError(const char* program, const QString& file, const QString& what) {
    const QString line = file.isEmpty()
                             ? QStringLiteral("%1: %2\n").arg(QLatin1String(program), what)
                             : QStringLiteral("%1: %2: %3\n").arg(QLatin1String(program), file, what);
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

int writeOutput(const char* program, const QString& path, const QByteArray& data) {
    if (path.isEmpty() || path == QLatin1String("-")) {
        const size_t n = std::fwrite(data.constData(), 1, size_t(data.size()), stdout);
        // A short write and a failed flush both count as failure, so bytes lost while flushing are
        // reported too.
        if (n != size_t(data.size()) || std::fflush(stdout) != 0) {
            printError(program, QStringLiteral("standard output"), QStringLiteral("cannot be written"));
            return ExitOutput;
        }
        return ExitOk;
    }
    QString why;
    if (!tvcore::writeFileAtomically(path, data, &why)) {
        printError(program, path, why.isEmpty() ? QStringLiteral("cannot be written") : why);
        return ExitOutput;
    }
    return ExitOk;
}

} // namespace tvcli
