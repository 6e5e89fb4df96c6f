// tarvel-cli compare and merge: two reads of one tape set side by side, and the best image from three or
// more. The alignment and the vote are the core's (compare.h); this file reads the files and reports.
#include "cli_common.h"
#include "cli_commands.h"
#include "compare.h"
#include "console_core.h"

#include <cstdio>

namespace tapecli {

namespace {

const QString kFrom = QStringLiteral("from");

OptionDef fromOption() {
    return {kFrom, 0, QStringLiteral("srt|raw"),
            QStringLiteral("read every capture as srt (capture text) or raw (one frame per byte)"),
            QStringLiteral("by extension, .srt is capture text")};
}

// Reads every named capture; false (after saying why) on the first that cannot be read.
bool readAll(const QStringList& paths, const Options& p, QList<QByteArray>* reads, int* status) {
    const QString from = p.value(kFrom);
    if (p.isSet(kFrom) && from != QLatin1String("srt") && from != QLatin1String("raw")) {
        printError(QString(), QStringLiteral("--from takes srt or raw, not '%1'").arg(from));
        *status = ExitUsage;
        return false;
    }
    for (const QString& path : paths) {
        QByteArray frames;
        QString error;
        if (!readCapture(path, from, &frames, &error)) {
            printError(tvcli::inputName(path), error);
            *status = ExitInput;
            return false;
        }
        *reads << frames;
    }
    return true;
}

int runCompare(const QStringList& args) {
    Options p({fromOption()});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            p, kProgram, QStringLiteral("compare"), args, QStringLiteral("compare [OPTIONS] A B"),
            QStringLiteral(
                "Compares the frames of two captures of one tape, blank leader (00 frames) at both ends\n"
                "left out. Prints 'identical: N frames' and exits 0, or the differences (offsets in A and\n"
                "B, frames in hexadecimal, at most 50 lines) and exits 5. A frame dropped or doubled by the\n"
                "reader shows as one frame only in A or only in B, not as a shifted tail."),
            &status))
        return status;
    if (p.positional().size() != 2) {
        printError(QString(), QStringLiteral("compare takes two captures, A and B"));
        return ExitUsage;
    }
    QList<QByteArray> reads;
    if (!readAll(p.positional(), p, &reads, &status)) return status;
    const tape::TapeComparison c = tape::compareTapes(reads[0], reads[1]);
    if (c.identical()) {
        tvcli::printLine(QStringLiteral("identical: %1 frames").arg(c.framesA));
        return ExitOk;
    }
    for (const QString& line : tape::describeDifferences(c, reads[0], reads[1]))
        tvcli::printLine(line);
    return tvcli::ExitDifferent;
}

int runMerge(const QStringList& args) {
    Options p({
        fromOption(),
        {QStringLiteral("to"), 0, QStringLiteral("FORM"),
         QStringLiteral("output form: raw (the frames, one byte each), srt, utf8, text, rtf, bin or hex"),
         QStringLiteral("raw")},
        {QStringLiteral("table"), 0, QStringLiteral("FILE"),
         QStringLiteral("code table for the text forms, a file or a shipped table by name"),
         QStringLiteral("the built-in ASCII7b")},
        {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
         QStringLiteral("output file, replaced atomically"), QStringLiteral("standard output")},
    });
    int status = ExitOk;
    if (!tvcli::parseCommand(
            p, kProgram, QStringLiteral("merge"), args, QStringLiteral("merge [OPTIONS] A B C... -o FILE"),
            QStringLiteral(
                "Builds the best image of one tape from three or more reads of it: the reads are aligned\n"
                "with the first as compare does, and each frame is decided by majority. Standard error\n"
                "counts the places where the reads disagreed and lists the offsets without a majority\n"
                "(kept as the first read has them); exit 5 when there is any."),
            &status))
        return status;
    const QString form =
        p.isSet(QStringLiteral("to")) ? p.value(QStringLiteral("to")) : QStringLiteral("raw");
    if (!checkForm(form, outputForms())) return ExitUsage;
    if (p.positional().size() < 3) {
        printError(QString(),
                   QStringLiteral("merge takes three or more reads of the tape (a majority needs three)"));
        return ExitUsage;
    }
    tape::RecordingSink sink;
    tape::ConsoleCore core(&sink);
    if (!loadTable(core, p.value(QStringLiteral("table")))) return ExitInput;
    QList<QByteArray> reads;
    if (!readAll(p.positional(), p, &reads, &status)) return status;

    const tape::TapeMerge m = tape::mergeTapes(reads);
    core.setHexa(form == QLatin1String("hex"));
    if (!m.image.isEmpty()) core.relire(m.image, false);
    const int written =
        writeOutput(p.value(QStringLiteral("output")), renderForm(core, sink.text(), form, false, false));
    if (written != ExitOk) return written;

    QString summary = QStringLiteral("%1: merged %2 reads into %3 frames; the reads disagreed in %4 places")
                          .arg(QLatin1String(kProgram))
                          .arg(reads.size())
                          .arg(m.image.size())
                          .arg(m.disagreements);
    if (m.noMajority.isEmpty()) {
        summary += QStringLiteral(", a majority decided each\n");
    } else {
        QStringList offsets;
        for (qint64 o : m.noMajority)
            offsets << QString::number(o);
        summary += QStringLiteral("; no majority at %1 offsets, kept from the first read: %2\n")
                       .arg(m.noMajority.size())
                       .arg(offsets.join(QLatin1Char(' ')));
    }
    std::fputs(summary.toUtf8().constData(), stderr);
    return m.noMajority.isEmpty() ? ExitOk : tvcli::ExitDifferent;
}

const tvcli::CliRegistrar compareRegistrar({"compare",
                                            "compare two reads of one tape, frame by frame, leaders left out",
                                            &runCompare});
const tvcli::CliRegistrar
    mergeRegistrar({"merge", "the best image of a tape from three or more reads, by majority", &runMerge});

} // namespace

} // namespace tapecli
