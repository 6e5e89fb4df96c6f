// tarvel-cli guess: which code table an unknown tape was punched in. The ranking is the core's (guess.h).
#include "bundle.h"
#include "cli_common.h"
#include "cli_commands.h"
#include "guess.h"
#include "leader_label.h"

#include <QDir>

#include <cstdio>

namespace tapecli {

namespace {

int runGuess(const QStringList& args) {
    Options p({
        {QStringLiteral("table"), 0, QStringLiteral("FILE"),
         QStringLiteral("also rank this table (a file, or a shipped table by name); repeatable"),
         QStringLiteral("the shipped tables only")},
        captureFromOption(),
    });
    int status = ExitOk;
    const QString description =
        QStringLiteral(
            "Ranks the shipped code tables (and any given) for a capture by how much its decoding looks "
            "like\n"
            "text, and reports the channel-8 parity and the leaders. Leaders (runs of one code at the ends)\n"
            "are left out of the decoding. The score, 0 to 100, is\n"
            "  100 x printable x (0.4 x layout + 0.6 x language)\n"
            "where printable is the share of decoded characters that print; layout is half the share of\n"
            "text in lines of 1 to 160 characters and half how near the share of blanks is to running text\n"
            "(5 to 35 %); language is half how near the letter frequencies are to English and French text\n"
            "and half the share of words with a vowel. Below 45 for every table, the tape is said to look\n"
            "binary (a loader or memory image) rather than text in any table. Tables that decode the\n"
            "capture to the same text, or score within 1.5 of the best, are a tie: the verdict says so and\n"
            "names the frames that would tell them apart. When channel 8 is parity (or always punched), a\n"
            "7-bit table that reads the tape ranks above an 8-bit one. A loader format the capture holds\n"
            "(see verify) is named with its verdict.\n") +
        captureInputHelp();
    if (!tvcli::parseCommand(p, kProgram, QStringLiteral("guess"), args,
                             QStringLiteral("guess [OPTIONS] CAPTURE"), description, &status))
        return status;
    if (p.positional().size() != 1) {
        printError(QString(), QStringLiteral("guess takes one capture"));
        return ExitUsage;
    }
    QString from;
    if (!checkFrom(p, &from)) return ExitUsage;
    QStringList tables;
    const QDir shipped(tvcore::Bundle::main().resourceFolder());
    for (const QString& name : shipped.entryList({QStringLiteral("*.code")}, QDir::Files, QDir::Name))
        tables << shipped.filePath(name);
    for (const QString& arg : p.values(QStringLiteral("table"))) {
        const QString file = tvcli::tablePath(arg, QString());
        if (!tables.contains(file)) tables << file;
    }
    QByteArray frames;
    QString error;
    const QString path = p.positional().first();
    if (!readCapture(path, from, &frames, &error)) {
        printError(tvcli::inputName(path), error);
        return ExitInput;
    }
    QStringList lines = tape::describeGuess(tape::guessTable(frames, tables));
    // The name punched into the leader in letters a person reads (leader_label.h), when there is one.
    if (const tape::LeaderLabel label = tape::readLeaderLabel(frames); !label.text.isEmpty())
        lines << tape::describeLeaderLabel(label);
    const QString out = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    std::fputs(out.toUtf8().constData(), stdout);
    return ExitOk;
}

} // namespace

const tvcli::CliCommand guessCommand{"guess", "rank the code tables by how plausible a capture's decoding is",
                                     &runGuess};

} // namespace tapecli
