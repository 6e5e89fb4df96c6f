#include "cli_application.h"

#include "cli_support.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace tvcli {

namespace {

// The arguments exactly as the process got them: a file name that is not valid in the locale's encoding
// must reach the drawing program byte for byte.
std::vector<std::string>& givenArguments() {
    static std::vector<std::string> args;
    return args;
}

} // namespace

void ignoreWriteSignals() {
    // A file-size limit (ulimit -f) would otherwise end the process silently in the middle of a write,
    // losing a reading with it; ignored, the write fails with EFBIG and the command reports it (exit 4).
    std::signal(SIGXFSZ, SIG_IGN);
    // A message into a closed pipe fails with EPIPE and is lost; the capture is written all the same.
    std::signal(SIGPIPE, SIG_IGN);
}

int& keepArguments(int argc, char** argv, char*** qtArgv) {
    givenArguments().assign(argv, argv + argc);
    // Qt keeps a reference to both for the life of the application object.
    static int qtArgc = 1;
    static char* programOnly[2] = {nullptr, nullptr};
    static char unnamed[] = "";
    programOnly[0] = argc > 0 ? argv[0] : unnamed;
    *qtArgv = programOnly;
    return qtArgc;
}

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv) {
    ignoreWriteSignals();
    char** qtArgv = nullptr;
    int& qtArgc = keepArguments(argc, argv, &qtArgv);
    return std::make_unique<QCoreApplication>(qtArgc, qtArgv);
}

const std::vector<std::string>& keptArguments() {
    return givenArguments();
}

QString escapedBytes(const QByteArray& bytes) {
    QString shown;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = uchar(bytes[i]);
        // The length of a well-formed UTF-8 sequence starting here, or 0.
        qsizetype length = lead < 0x80                    ? 1
                           : lead >= 0xC2 && lead <= 0xDF ? 2
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                          : 0;
        if (length > 1) {
            const QByteArray piece = bytes.mid(i, length);
            if (piece.size() != length || QString::fromUtf8(piece).toUtf8() != piece ||
                QString::fromUtf8(piece).contains(QChar::ReplacementCharacter))
                length = 0;
        }
        if (length == 0) {
            shown += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
            ++i;
        } else {
            shown += QString::fromUtf8(bytes.mid(i, length));
            i += length;
        }
    }
    return shown;
}

QString argumentNotPassedWhole() {
    const std::vector<std::string>& args = givenArguments();
    for (size_t i = 1; i < args.size(); ++i) {
        const QByteArray given = QByteArray::fromStdString(args[i]);
        if (QFile::encodeName(QFile::decodeName(given)) != given) return escapedBytes(given);
    }
    return QString();
}

QStringList commandArguments() {
    QStringList list;
    const std::vector<std::string>& args = givenArguments();
    for (size_t i = 1; i < args.size(); ++i)
        list << QFile::decodeName(QByteArray::fromStdString(args[i]));
    return list;
}

int handOff(const char* program, const char* drawing) {
    std::vector<std::string> args = givenArguments();
    if (args.empty()) // not started through makeApplication (a test): the arguments Qt decoded
        for (const QString& a : QCoreApplication::arguments())
            args.push_back(QFile::encodeName(a).toStdString());
    if (args.empty()) args.emplace_back(); // its first place is the drawing program's own path
    const QString here = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(drawing);
    // Beside the companion (the build folder, or an installation that keeps them together), then where
    // the installation puts helper programs.
    const QStringList places{QDir(here).filePath(name), QDir::cleanPath(QDir(here).filePath(
                                                            QStringLiteral(TV_LIBEXEC_FROM_BIN "/") + name))};
    for (const QString& path : places) {
        const QByteArray file = QFile::encodeName(path);
        if (::access(file.constData(), X_OK) != 0) continue;
        args[0] = file.toStdString();
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::fflush(stdout);
        std::fflush(stderr);
        ::execv(file.constData(), argv.data());
        printError(program, path,
                   QStringLiteral("the drawing program cannot be started: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return ExitOutput;
    }
    printError(program, QString(),
               QStringLiteral("the drawing program %1 is missing (looked for in %2)")
                   .arg(name, places.join(QStringLiteral(" and "))));
    return ExitOutput;
}

} // namespace tvcli
