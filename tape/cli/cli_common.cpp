#include "cli_common.h"

#include "atomic_file.h"
#include "cli_support.h"
#include "bundle.h"
#include "capture_file.h"
#include "console_core.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace tapecli {

void printError(const QString& file, const QString& what) {
    tvcli::printError(kProgram, file, what);
}

bool parseOptions(QCommandLineParser& parser, const QString& command, const QStringList& args,
                  int* exitCode) {
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    parser.addOption(help);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(QStringList{QStringLiteral("%1 %2").arg(QLatin1String(kProgram), command)} + args)) {
        printError(QString(), QStringLiteral("%1 (try '%2 %3 --help')")
                                  .arg(parser.errorText(), QLatin1String(kProgram), command));
        *exitCode = ExitUsage;
        return false;
    }
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // The parser names the program only; the usage line must name the subcommand too.
        const qsizetype eol = text.indexOf(QLatin1Char('\n'));
        const QString first = text.left(eol);
        const qsizetype opts = first.indexOf(QStringLiteral("[options]"));
        if (opts >= 0)
            text = QStringLiteral("Usage: %1 %2 %3").arg(QLatin1String(kProgram), command, first.mid(opts)) +
                   text.mid(eol);
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        *exitCode = ExitOk;
        return false;
    }
    return true;
}

bool readCapture(const QString& path, const QString& from, QByteArray* frames, QString* error) {
    QByteArray bytes;
    bool text = false;
    if (path == QLatin1String("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read standard input");
            return false;
        }
        bytes = in.readAll();
        text = from != QLatin1String("raw");
    } else {
        QString why;
        if (!tvcore::readWholeFile(path, &bytes, &why)) {
            *error = why.isEmpty() ? QStringLiteral("cannot read the file") : why;
            return false;
        }
        text = from.isEmpty()
                   ? QFileInfo(path).suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0
                   : from == QLatin1String("srt");
    }
    if (!text) {
        *frames = bytes;
        return true;
    }
    // Bytes that are not capture text are refused, never turned into 00 frames.
    return tape::parseCaptureText(bytes, frames, error);
}

bool loadTable(tape::ConsoleCore& core, const QString& path) {
    QString file = path;
    if (file.isEmpty()) {
        file = tvcore::Bundle::main().pathForResource(QStringLiteral("ASCII7b"), QStringLiteral("code"));
        if (file.isEmpty()) {
            printError(QStringLiteral("ASCII7b.code"),
                       QStringLiteral("the built-in code table is missing from %1")
                           .arg(tvcore::Bundle::main().resourceFolder()));
            return false;
        }
    }
    QString why;
    if (!core.faitTable(file, &why)) {
        printError(file, QStringLiteral("code table refused: %1").arg(why));
        return false;
    }
    for (const QString& skipped : core.lastSkippedLines())
        printError(file, skipped);
    return true;
}

int writeOutput(const QString& path, const QByteArray& data) {
    return tvcli::writeOutput(kProgram, path, data);
}

const QStringList& outputForms() {
    static const QStringList forms = {QStringLiteral("utf8"), QStringLiteral("text"), QStringLiteral("rtf"),
                                      QStringLiteral("bin"),  QStringLiteral("srt"),  QStringLiteral("hex")};
    return forms;
}

bool checkForm(const QString& form, const QStringList& allowed) {
    if (allowed.contains(form)) return true;
    printError(
        QString(),
        QStringLiteral("unknown output form '%1' (one of %2)").arg(form, allowed.join(QLatin1Char('|'))));
    return false;
}

} // namespace tapecli
