/*
 * Applies the input and output rules shared by tarvel-cli's commands. readCapture decides from
 * --from or the file's extension whether a capture is text or raw bytes, and uses
 * looksLikeCaptureText and warnCaptureText to flag a dump read as raw. loadTable fills a
 * ConsoleCore with its code table. chooseForm and checkForm settle an output form, which
 * renderForm then produces from that core. Each failure is printed under the program's name and
 * answered as false or an exit status.
 */
#include "cli_common.h"

#include "output_form.h"

#include "cli_support.h"
#include "bundle.h"
#include "capture_file.h"
#include "console_core.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace tapecli {

void printError(const QString& file, const QString& what) {
    tvcli::printError(kProgram, file, what);
}

bool readCapture(const QString& path, const QString& from, QByteArray* frames, QString* error) {
    QByteArray bytes;
    if (!tvcli::readInput(path, &bytes, error)) return false;
    // Standard input is text unless --from raw; a file goes by --from, else by its extension,
    // case-insensitively: "a.SRT" is text, "a.txt" raw.
    const bool text = path == QLatin1String("-")
                          ? from != QLatin1String("raw")
                          : (from.isEmpty() ? QFileInfo(path).suffix().compare(QLatin1String("srt"),
                                                                               Qt::CaseInsensitive) == 0
                                            : from == QLatin1String("srt"));
    if (!text) {
        // Only when the extension chose raw: an explicit --from raw reads the bytes without a
        // warning.
        if (from.isEmpty() && looksLikeCaptureText(bytes)) warnCaptureText(path);
        *frames = bytes;
        return true;
    }
    // Bytes that are not capture text are refused, never turned into 00 frames.
    return tape::parseCaptureText(bytes, frames, error);
}

OptionDef captureFromOption() {
    return {QStringLiteral("from"), 0, QStringLiteral("srt|raw"),
            QStringLiteral("read the capture as srt (capture text: hexadecimal frames) or raw (one frame per "
                           "byte)"),
            QStringLiteral("by extension: .srt is capture text, any other file raw")};
}

bool checkFrom(const Options& p, QString* from) {
    *from = p.value(QStringLiteral("from"));
    if (!p.isSet(QStringLiteral("from")) || *from == QLatin1String("srt") || *from == QLatin1String("raw"))
        return true;
    printError(QString(), QStringLiteral("--from takes srt or raw, not '%1'").arg(*from));
    return false;
}

QString captureInputHelp() {
    return QStringLiteral(
        "A .srt file is read as capture text (hexadecimal frames), any other file as raw bytes, one\n"
        "frame per byte; a .txt dump of hexadecimal frames (lines beginning with '#' are notes) needs\n"
        "--from srt, and a file read as raw bytes that looks like one is read so with a warning.\n"
        "'-' reads capture text from standard input.");
}

bool looksLikeCaptureText(const QByteArray& head) {
    qsizetype values = 0, digits = 0;
    bool lineStart = true;
    for (qsizetype i = 0; i < head.size(); ++i) {
        const char c = head[i];
        // A '#' counts as a note only at a line's start; the scan stops on the newline and the
        // continue steps past it, so lineStart stays true for the next line.
        if (lineStart && c == '#') {
            while (i < head.size() && head[i] != '\n')
                ++i;
            continue;
        }
        lineStart = c == '\n' || c == '\r';
        if (tape::hexDigit(c) >= 0) {
            // A third digit in a row means the text is not pairs, so "123" refuses the whole head.
            if (++digits > 2) return false;
            continue;
        }
        // A value is counted when its digits end; "0A 1F 7 3C" gives four values and passes, while
        // "0A 1F" gives only two.
        if (digits > 0) ++values;
        digits = 0;
        if (c != ' ' && c != '\t' && c != ',' && c != '\n' && c != '\r') return false;
    }
    // The last value may run to the end of the head without a separator and still counts.
    if (digits > 0) ++values;
    // A few values could be anything; a dump has lines of them.
    return values >= 4;
}

void warnCaptureText(const QString& path) {
    printError(
        tvcli::inputName(path),
        QStringLiteral("warning: looks like capture text (hexadecimal frames) but is read as raw bytes, "
                       "one frame per byte; give --from srt to read its frames"));
}

bool loadTable(tape::ConsoleCore& core, const QString& arg) {
    const QString file = tvcli::tablePath(arg, QStringLiteral("ASCII7b.code"));
    // Without --table, a built-in path that did not resolve to an absolute one is reported as
    // missing from the resource folder.
    if (arg.isEmpty() && !QFileInfo(file).isAbsolute()) {
        printError(file, QStringLiteral("the built-in code table is missing from %1")
                             .arg(tvcore::Bundle::main().resourceFolder()));
        return false;
    }
    QString why;
    if (!core.faitTable(file, &why)) {
        printError(file, QStringLiteral("code table refused: %1").arg(why));
        return false;
    }
    // Lines the table skipped are reported one by one, but they do not refuse the table.
    for (const QString& skipped : core.lastSkippedLines())
        printError(file, skipped);
    return true;
}

int writeOutput(const QString& path, const QByteArray& data) {
    return tvcli::writeOutput(kProgram, path, data);
}

QByteArray renderForm(tape::ConsoleCore& core, const QString& shown, const QString& form, bool sevenBit,
                      bool comma) {
    if (form == QLatin1String("hex")) return shown.toUtf8();
    if (form == QLatin1String("utf8")) return tape::plainText(core.nextCharForFile(core.brut())).toUtf8();
    if (form == QLatin1String("text")) return core.faitText();
    if (form == QLatin1String("rtf")) return core.faitRTF({QStringLiteral("monospace"), 13.0});
    if (form == QLatin1String("bin")) return core.faitBin();
    if (form == QLatin1String("raw")) return core.faitRaw();
    // Every form without its own branch ends here, "srt" among them, so capture text is the
    // hexadecimal dump.
    return core.faitHexa({sevenBit, comma});
}

const QStringList& outputForms() {
    static const QStringList forms = {QStringLiteral("utf8"), QStringLiteral("text"), QStringLiteral("rtf"),
                                      QStringLiteral("bin"),  QStringLiteral("srt"),  QStringLiteral("hex"),
                                      QStringLiteral("raw")};
    return forms;
}

bool chooseForm(const Options& p, const QString& fallback, QString* form) {
    // Several extensions share one form: ptp, bin and img all write raw.
    static const QList<tvcli::FormExtension> extensions{
        {"srt", "srt"}, {"rtf", "rtf"}, {"txt", "utf8", "text"}, {"brt", "bin"}, {"hex", "hex"},
        {"raw", "raw"}, {"ptp", "raw"}, {"bin", "raw"},          {"img", "raw"}};
    if (!tvcli::chooseOutputForm(kProgram, p.valueIfSet(QStringLiteral("to")),
                                 p.value(QStringLiteral("output")), extensions,
                                 p.isSet(QStringLiteral("force")), fallback, form))
        return false;
    // The chosen form is checked against outputForms, so a --to outside it is refused with the
    // allowed forms listed.
    return checkForm(*form, outputForms());
}

OptionDef forceOption() {
    return {QStringLiteral("force"), 0, QString(),
            QStringLiteral("write the --to form even when the -o file's extension names another"),
            QStringLiteral("off")};
}

bool checkForm(const QString& form, const QStringList& allowed) {
    // Refuses any form missing from allowed, naming the whole list so the operator sees what to
    // type.
    if (allowed.contains(form)) return true;
    printError(
        QString(),
        QStringLiteral("unknown output form '%1' (one of %2)").arg(form, allowed.join(QLatin1Char('|'))));
    return false;
}

} // namespace tapecli
