/*
 * Gathers what the commands share at their edges: messages on standard error in the form PROGRAM:
 * FILE: WHAT, reading an input whole or in pieces under the kMaxInputBytes bound, checks on input
 * paths, finding a code table by path or by name among the shipped resources, and writing an
 * output to standard output or atomically to a file. Failures come back as text in *error or as an
 * exit status, and the caller decides how to report them. The progress line and the merge summary
 * are also written here, on standard error.
 */
#include "cli_support.h"

#include "atomic_file.h"
#include "bundle.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace tvcli {

void printError(const char* program, const QString& file, const QString& what) {
    // An empty file part is left out, so printError(program, QString(), what) prints "PROGRAM:
    // WHAT"; the line is flushed at once.
    const QString line = file.isEmpty()
                             ? QStringLiteral("%1: %2\n").arg(QLatin1String(program), what)
                             : QStringLiteral("%1: %2: %3\n").arg(QLatin1String(program), file, what);
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void printLine(const QString& line) {
    // Not flushed here: a failed write may only show when standard output is next flushed and
    // checked, as dispatch does.
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

QString inputName(const QString& path) {
    return path == QLatin1String("-") ? QStringLiteral("standard input") : path;
}

bool readInput(const QString& path, QByteArray* data, QString* error) {
    QFile file;
    if (path == QLatin1String("-")) {
        struct stat st;
        // Standard input is refused only when it is a device other than a terminal; a regular
        // file, pipe, socket or terminal is read, and a failed fstat lets the reading go on.
        if (::fstat(STDIN_FILENO, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) &&
            !S_ISSOCK(st.st_mode) && !isatty(STDIN_FILENO)) {
            *error = QStringLiteral("is not a file or a pipe (a device is never read)");
            return false;
        }
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
    } else {
        if (!checkInputFile(path, error)) return false;
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot be read: %1").arg(file.errorString());
            return false;
        }
    }
    QString why;
    // readAllBounded gets the same kMaxInputBytes bound; its own reason is used when it gives one,
    // else the file's error string, which also covers a true answer with an error left on the
    // file.
    if (!tvcore::readAllBounded(file, data, kMaxInputBytes, &why) || file.error() != QFile::NoError) {
        *error = QStringLiteral("cannot be read: %1").arg(why.isEmpty() ? file.errorString() : why);
        return false;
    }
    return true;
}

bool readInPieces(const QString& path, qsizetype pieceBytes, const PieceTaker& take, QString* error,
                  qint64* total) {
    qint64 read = 0;
    if (total) *total = 0;
    // Unlike readInput, this opens path directly, with no "-" handling and no checkInputFile; the
    // size bound is enforced as the bytes come in.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot be read: %1").arg(file.errorString());
        return false;
    }
    // The one buffer is reused for every read; take gets this read's bytes and the running total,
    // and its false answer ends the reading with false and leaves *error untouched, so the message
    // is take's to give.
    QByteArray piece(pieceBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0) {
            *error = QStringLiteral("cannot be read: %1").arg(file.errorString());
            return false;
        }
        if (n == 0) break;
        read += n;
        // *total is set before the bound check, so after that error it still tells how much was
        // read.
        if (total) *total = read;
        // The file grew since it was checked: what it holds now is not what was measured.
        if (read > kMaxInputBytes) {
            *error = QStringLiteral("cannot be read: it is more than %1 bytes long").arg(kMaxInputBytes);
            return false;
        }
        if (!take(piece.constData(), n, read)) return false;
    }
    return true;
}

bool checkInputFile(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("no such file");
        return false;
    }
    if (info.isDir()) {
        *error = QStringLiteral("is a folder");
        return false;
    }
    if (const QString problem = tvcore::inputFileProblem(path, kMaxInputBytes); !problem.isEmpty()) {
        *error = problem;
        return false;
    }
    return true;
}

bool sameFile(const QString& a, const QString& b) {
    // Empty names and "-" never count as the same file, nor does a path that does not exist yet;
    // an existing symbolic link and its target match through canonicalFilePath.
    if (a.isEmpty() || b.isEmpty() || a == QLatin1String("-") || b == QLatin1String("-")) return false;
    const QFileInfo fa(a), fb(b);
    if (!fa.exists() || !fb.exists()) return false;
    return fa.canonicalFilePath() == fb.canonicalFilePath();
}

QString tablePath(const QString& arg, const QString& builtIn) {
    const QString name = arg.isEmpty() ? builtIn : arg;
    // An argument that exists or contains a slash is used as a path unchanged; otherwise it is a
    // table name, or builtIn when empty. With arg "ITA2", the resource "ITA2" is looked for, then
    // "ITA2" with suffix code, and if neither is found the bare name is answered.
    if (!arg.isEmpty() && (QFileInfo::exists(arg) || arg.contains(QLatin1Char('/')))) return arg;
    QString shipped = tvcore::Bundle::main().pathForResource(name);
    // "ITA2" as well as "ITA2.code": operators name a table as the menus show it.
    if (shipped.isEmpty() && QFileInfo(name).suffix().isEmpty())
        shipped = tvcore::Bundle::main().pathForResource(name, QStringLiteral("code"));
    return shipped.isEmpty() ? name : shipped;
}

int writeOutput(const char* program, const QString& path, const QByteArray& data) {
    // An empty path, like "-", means standard output; a short fwrite or a failed flush gives
    // ExitOutput.
    if (path.isEmpty() || path == QLatin1String("-")) {
        const size_t n = std::fwrite(data.constData(), 1, size_t(data.size()), stdout);
        if (n != size_t(data.size()) || std::fflush(stdout) != 0) {
            printError(program, QStringLiteral("standard output"), QStringLiteral("cannot be written"));
            return ExitOutput;
        }
        return ExitOk;
    }
    QString why;
    // The file goes through writeFileAtomically, with a generic reason only when it gave none.
    if (!tvcore::writeFileAtomically(path, data, &why)) {
        printError(program, path, why.isEmpty() ? QStringLiteral("cannot be written") : why);
        return ExitOutput;
    }
    return ExitOk;
}

// Each call returns to the start of the line with \r and overwrites the previous one; the trailing
// spaces blank what is left of a longer earlier line, and only the last call ends the line.
void progressLine(qint64 count, const char* unit, double rate, const char* rateUnit, double seconds,
                  bool last) {
    // A rate is shown once there is one: a reading that has not started is not going at "0 frames/s".
    if (rate > 0)
        std::fprintf(stderr, "\r%lld %s, %.0f %s, %.1f s   %s", static_cast<long long>(count), unit, rate,
                     rateUnit, seconds, last ? "\n" : "");
    else
        std::fprintf(stderr, "\r%lld %s, %.1f s   %s", static_cast<long long>(count), unit, seconds,
                     last ? "\n" : "");
    std::fflush(stderr);
}

void printMergeSummary(const char* program, const QString& what, qint64 disagreements,
                       const QStringList& places, const QString& reportFile, const QStringList& byChecksum) {
    // With 120 places, 50 are listed and then "... and 70 more", pointing to the report file when
    // one was given, else to --report.
    constexpr int kListed = 50;
    QString text = QStringLiteral("%1: merged %2; the reads disagreed in %3 places")
                       .arg(QLatin1String(program), what)
                       .arg(disagreements);
    // "other" is put before "places" only when checksummed blocks were listed, to set the places
    // left without a majority apart from those blocks.
    const QString other = byChecksum.isEmpty() ? QString() : QStringLiteral("other ");
    if (!byChecksum.isEmpty()) {
        text +=
            QStringLiteral("; %1 blocks were taken as the reads whose block checksum verifies have them:\n")
                .arg(byChecksum.size());
        for (const QString& line : byChecksum)
            text += QStringLiteral("  %1\n").arg(line);
        // After the block list the text starts a fresh line with "PROGRAM:", which is why the
        // sentences that follow lead with a space rather than "; " in that case.
        text += QStringLiteral("%1:").arg(QLatin1String(program));
    }
    if (places.isEmpty()) {
        text += byChecksum.isEmpty() ? QStringLiteral("; a strict majority decided each\n")
                                     : QStringLiteral(" a strict majority decided every other place\n");
    } else {
        text +=
            QStringLiteral("%1no strict majority at %2 %3places, where the result keeps what the first read "
                           "has:\n")
                .arg(byChecksum.isEmpty() ? QStringLiteral("; ") : QStringLiteral(" "))
                .arg(places.size())
                .arg(other);
        for (qsizetype k = 0; k < qMin<qsizetype>(places.size(), kListed); ++k)
            text += QStringLiteral("  %1\n").arg(places[k]);
        if (places.size() > kListed)
            text += reportFile.isEmpty()
                        ? QStringLiteral("  ... and %1 more (--report FILE writes them all)\n")
                              .arg(places.size() - kListed)
                        : QStringLiteral("  ... and %1 more, all of them in %2\n")
                              .arg(places.size() - kListed)
                              .arg(reportFile);
    }
    std::fputs(text.toUtf8().constData(), stderr);
}

} // namespace tvcli
