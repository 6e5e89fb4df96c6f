// tarvel-cli decode: captures decoded as the console would after re-reading them one after another in
// append mode into a fresh console, written in one of the console's renderings.
#include "cli_common.h"
#include "cli_commands.h"
#include "console_core.h"

namespace tapecli {

namespace {

// The family the console window settles on under Debian (the system's fixed-pitch font); the RTF names it so
// that a file from the command line matches one saved from the program.
constexpr const char* kRtfFamily = "Noto Sans Mono";

int runDecode(const QStringList& args) {
    Options p({
        {QStringLiteral("table"), 0, QStringLiteral("FILE"),
         QStringLiteral("code table file, or a shipped table by name"),
         QStringLiteral("the built-in ASCII7b")},
        {QStringLiteral("to"), 0, QStringLiteral("FORM"),
         QStringLiteral("output form: utf8, text (UTF-16), rtf, bin (the table's binary: masked "
                        "frames, bit order of the table, two zero bytes added), srt, hex, or raw (the "
                        "frames exactly as read, one byte each, nothing masked, added or dropped)"),
         QStringLiteral("utf8, or the form of the -o file's extension (srt, rtf, txt, brt, hex; raw for "
                        "ptp, raw, bin, img)")},
        forceOption(),
        {QStringLiteral("from"), 0, QStringLiteral("srt|raw"),
         QStringLiteral("read every capture as srt (capture text) or raw (one frame per byte)"),
         QStringLiteral("by extension, .srt is capture text")},
        {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
         QStringLiteral("output file, replaced atomically"), QStringLiteral("standard output")},
        {QStringLiteral("seven-bit"), 0, QString(), QStringLiteral("srt: write each frame AND 0x7F"),
         QStringLiteral("off")},
        {QStringLiteral("comma"), 0, QString(), QStringLiteral("srt: a comma before each line end"),
         QStringLiteral("off")},
    });
    int status = ExitOk;
    if (!tvcli::parseCommand(
            p, kProgram, QStringLiteral("decode"), args, QStringLiteral("decode [OPTIONS] [CAPTURE...]"),
            QStringLiteral(
                "Decodes tape captures: a raw capture file (.srt) or any other file read as one frame "
                "per byte;\n'-' or no file reads raw capture text from standard input."),
            &status))
        return status;
    const QString to = QStringLiteral("to");
    const QString from = QStringLiteral("from");
    const QString table = QStringLiteral("table");
    const QString output = QStringLiteral("output");
    const QString sevenBit = QStringLiteral("seven-bit");
    const QString comma = QStringLiteral("comma");
    QString form;
    if (!chooseForm(p, QStringLiteral("utf8"), &form)) return ExitUsage;
    const QString fromValue = p.value(from);
    if (p.isSet(from) && fromValue != QLatin1String("srt") && fromValue != QLatin1String("raw")) {
        printError(QString(), QStringLiteral("--from takes srt or raw, not '%1'").arg(fromValue));
        return ExitUsage;
    }
    QStringList inputs = p.positional();
    if (inputs.isEmpty()) inputs << QStringLiteral("-");
    for (const QString& in : std::as_const(inputs))
        if (tvcli::sameFile(in, p.value(output))) {
            printError(
                p.value(output),
                QStringLiteral("the output would replace the input it is made from; choose another name"));
            return ExitUsage;
        }

    tape::RecordingSink sink;
    tape::ConsoleCore core(&sink);
    if (!loadTable(core, p.value(table))) return ExitInput;
    // Every input is read before anything is decoded or written: a bad file leaves no partial output.
    QList<QByteArray> captures;
    for (const QString& path : inputs) {
        QByteArray frames;
        QString error;
        if (!readCapture(path, fromValue, &frames, &error)) {
            printError(path == QLatin1String("-") ? QStringLiteral("standard input") : path, error);
            return ExitInput;
        }
        captures << frames;
    }
    core.setHexa(form == QLatin1String("hex"));
    for (const QByteArray& frames : captures)
        if (!frames.isEmpty()) // the console skips an empty file on re-read
            core.relire(frames, false);

    QByteArray out;
    if (form == QLatin1String("hex")) {
        out = sink.text().toUtf8();
    } else if (form == QLatin1String("raw")) {
        // An empty image is still the image of an empty input: decode --from raw --to raw copies exactly.
        out = core.faitRaw();
    } else if (form == QLatin1String("utf8")) {
        out = tape::plainText(core.nextCharForFile(core.brut())).toUtf8();
    } else {
        // The save command refuses an empty capture; so does its command-line form.
        if (core.brut().isEmpty()) {
            printError(inputs.join(QStringLiteral(", ")),
                       QStringLiteral("nothing to save: the capture is empty"));
            return ExitInput;
        }
        if (form == QLatin1String("text"))
            out = core.faitText();
        else if (form == QLatin1String("rtf"))
            out = core.faitRTF({QString::fromLatin1(kRtfFamily), 13.0});
        else if (form == QLatin1String("bin"))
            out = core.faitBin();
        else
            out = core.faitHexa({p.isSet(sevenBit), p.isSet(comma)});
    }
    return writeOutput(p.value(output), out);
}

const tvcli::CliRegistrar registrar({"decode",
                                     "decode tape captures into text, RTF, binary, srt or hexadecimal lines",
                                     &runDecode});

} // namespace

} // namespace tapecli
