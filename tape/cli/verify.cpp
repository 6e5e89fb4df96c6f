// tarvel-cli verify: one read known good or bad, by the structure and checksums of the loader format the
// tape holds. The checkers are the core's table (tape_format.h).
#include "cli_common.h"
#include "cli_commands.h"
#include "tape_format.h"

#include <cstdio>

namespace tapecli {

namespace {

// Takes a single capture, reads it as frames, checks them against the chosen or recognised format,
// and prints the report before choosing the exit status.
int runVerify(const QStringList& args) {
    // Built from the core's format keys, so the help text and the --format error always list the
    // same choices, such as "auto|pdp8-bin|…".
    const QString formats = QStringLiteral("auto|") + tape::formatKeys().join(QLatin1Char('|'));
    Options p({
        {QStringLiteral("format"), 0, QStringLiteral("FORMAT"),
         QStringLiteral("the format to check: %1").arg(formats),
         QStringLiteral("auto: recognised from the content")},
        captureFromOption(),
    });
    int status = ExitOk;
    const QString description =
        QStringLiteral(
            "Checks a capture against the structure and checksums of the tape format it holds, so that one\n"
            "read can be known good:\n"
            "  pdp8-bin     PDP-8 binary loader: origins, data words, field settings, rubout comments,\n"
            "               segments, each ended by its 12-bit checksum\n"
            "  pdp8-rim     PDP-8 RIM loader: an address before every data word (structure only)\n"
            "  pdp11-abs    PDP-11 absolute loader: blocks with byte count, load address and checksum,\n"
            "               and the end block\n"
            "  parity-even  every frame but blank leader has an even number of holes over 8 channels\n"
            "  parity-odd   the same, odd\n"
            "Prints the format, what the tape holds and one line per problem with its frame offset (at\n"
            "most 50), then 'verified: ...' or 'failed: ...'. Exit 0 when the capture verifies, 5 when it\n"
            "holds the format but fails, 2 when no format is recognised or the file is refused.\n") +
        captureInputHelp();
    if (!tvcli::parseCommand(p, kProgram, QStringLiteral("verify"), args,
                             QStringLiteral("verify [OPTIONS] CAPTURE"), description, &status))
        return status;
    // Exactly one capture is accepted: none or two both give ExitUsage.
    if (p.positional().size() != 1) {
        printError(QString(), QStringLiteral("verify takes one capture"));
        return ExitUsage;
    }
    QString from;
    if (!checkFrom(p, &from)) return ExitUsage;
    const QString format =
        p.isSet(QStringLiteral("format")) ? p.value(QStringLiteral("format")) : QStringLiteral("auto");
    // Anything other than auto or a key the core lists is refused before the file is read.
    if (format != QLatin1String("auto") && !tape::formatKeys().contains(format)) {
        printError(QString(), QStringLiteral("--format takes one of %1, not '%2'").arg(formats, format));
        return ExitUsage;
    }
    QByteArray frames;
    QString error;
    const QString path = p.positional().first();
    // The --from choice from checkFrom decides how the file is read into frames; a refused file
    // gives ExitInput.
    if (!readCapture(path, from, &frames, &error)) {
        printError(tvcli::inputName(path), error);
        return ExitInput;
    }
    const tape::FormatReport report = tape::checkFormat(frames, format);
    const QString out = tape::describeFormat(report).join(QLatin1Char('\n')) + QLatin1Char('\n');
    // The report is written and flushed as one piece; if standard output fails, ExitOutput takes
    // precedence over the verification result.
    if (std::fputs(out.toUtf8().constData(), stdout) < 0 || std::fflush(stdout) != 0) {
        printError(QStringLiteral("standard output"), QStringLiteral("cannot be written"));
        return ExitOutput;
    }
    // An empty key means no format was recognised (2). Otherwise the report's ok flag gives 0, or
    // 5 when the format is held but fails.
    if (report.key.isEmpty()) return ExitInput;
    return report.ok ? ExitOk : ExitDifferent;
}

} // namespace

const tvcli::CliCommand verifyCommand{
    "verify", "check a capture against the structure and checksums of its tape format", &runVerify};

} // namespace tapecli
