// tarvel-cli compare and merge: two reads of one tape set side by side, and the best image from three or
// more. The alignment and the vote are the core's (compare.h); this file reads the files and reports.
#include "cli_common.h"
#include "cli_commands.h"
#include "compare.h"
#include "capture_record.h"
#include "label_notes.h"
#include "console_core.h"
#include "tape_format.h"

#include <cstdio>

namespace tapecli {

namespace {

// Reads every named capture; false (after saying why) on the first that cannot be read.
bool readAll(const QStringList& paths, const Options& p, QList<QByteArray>* reads, int* status) {
    // The --from choice is checked once for all paths, so a bad value is a usage error before any
    // file is opened.
    QString from;
    if (!checkFrom(p, &from)) {
        *status = ExitUsage;
        return false;
    }
    // Reads are taken in the order given, so reads[k] is the capture of the k-th path; later read
    // numbers and m.tooDifferent index into that order. It stops at the first failure, and the
    // reads already appended stay in *reads.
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

// "read 2 has", "reads 1, 3 have" (reads counted from 0).
QString readsHave(const QList<int>& reads) {
    QStringList names;
    // Reads are counted from 0 but shown from 1: {0, 2} gives "reads 1, 3 have", and {1} gives
    // "read 2 has".
    for (int k : reads)
        names << QString::number(k + 1);
    return names.size() == 1 ? QStringLiteral("read %1 has").arg(names[0])
                             : QStringLiteral("reads %1 have").arg(names.join(QStringLiteral(", ")));
}

int runCompare(const QStringList& args) {
    // compare takes only the capture-input option. parseCommand returns false for help or a parse
    // error, and the status it set is then returned as is.
    Options p({captureFromOption()});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            p, kProgram, QStringLiteral("compare"), args, QStringLiteral("compare [OPTIONS] A B"),
            QStringLiteral(
                "Compares the frames of two captures of one tape. A reader starts and stops anywhere in the\n"
                "blank leader (00 frames), so the leaders are aligned from the tape outward and their\n"
                "lengths reported on a line of their own; a damaged leader frame is a changed frame in the\n"
                "leader. Prints 'identical: N frames' and exits 0, or the differences and exits 5: one line\n"
                "per place (offsets in A and B, frames in hexadecimal, at most 50 lines), a changed frame\n"
                "or burst as one change, a dropped or doubled frame as one frame only in A or only in B,\n"
                "then a summary whose counts are those of the places.\n") +
                captureInputHelp(),
            &status))
        return status;
    // Exactly two captures: fewer or more is a usage error before anything is read.
    if (p.positional().size() != 2) {
        printError(QString(), QStringLiteral("compare takes two captures, A and B"));
        return ExitUsage;
    }
    QList<QByteArray> reads;
    if (!readAll(p.positional(), p, &reads, &status)) return status;
    // The alignment and the lines are the core's; this only prints them and maps the result to
    // exit 0 (identical) or ExitDifferent.
    const tape::TapeComparison c = tape::compareTapes(reads[0], reads[1]);
    for (const QString& line : tape::describeComparison(c, reads[0], reads[1]))
        tvcli::printLine(line);
    return c.identical() ? ExitOk : tvcli::ExitDifferent;
}

int runMerge(const QStringList& args) {
    // The option's name is held once because it is set, tested and read in several places below.
    const QString report = QStringLiteral("report");
    Options p(
        QList<tvcli::OptionDef>{
            captureFromOption(),
            {QStringLiteral("to"), 0, QStringLiteral("FORM"),
             QStringLiteral("output form: raw (the frames, one byte each), srt, utf8, text, rtf, bin or hex"),
             QStringLiteral("raw")},
            {QStringLiteral("table"), 0, QStringLiteral("FILE"),
             QStringLiteral("code table for the text forms, a file or a shipped table by name"),
             QStringLiteral("the built-in ASCII7b")},
            {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
             QStringLiteral("output file, replaced atomically"), QStringLiteral("standard output")},
            {report, 0, QStringLiteral("FILE"),
             QStringLiteral("write every place without a majority to FILE, one a line"),
             QStringLiteral("the first 50 on standard error")},
            {QStringLiteral("no-provenance"), 0, QString(),
             QStringLiteral(
                 "write no record FILE.json beside the output (and remove one of ours left there)"),
             QStringLiteral("a record is written")},
        } +
        tvcli::labelNoteOptions());
    int status = ExitOk;
    if (!tvcli::parseCommand(
            p, kProgram, QStringLiteral("merge"), args, QStringLiteral("merge [OPTIONS] A B [C...] -o FILE"),
            QStringLiteral(
                "Builds the best image of one tape from three or more reads of it. The reads are aligned\n"
                "as compare does (a changed, dropped or added frame, leaders included), and every frame of\n"
                "the image, and every frame some reads have and others lack, is decided by a strict\n"
                "majority of all the reads; the reads are aligned again with the result until it settles.\n"
                "When the reads hold a format that checksums its blocks (pdp11-abs, or the segments of\n"
                "pdp8-bin), two reads suffice: a block they disagree on is taken as the reads whose block\n"
                "verifies have it, and the summary names each block so decided; a checksum never overrules\n"
                "a majority, and a block whose majority version fails while a read's verifies is named,\n"
                "exit 5.\n"
                "Standard error counts the places where the reads disagreed and lists each place without\n"
                "a strict majority (offset in the image, each value and the reads that gave it; the image\n"
                "keeps the first read's); exit 0 when a majority decided everything, 5 when any place had\n"
                "none or the reads are too different to align (then nothing is written). With -o, a record\n"
                "FILE.json names the reads it was made from; the summary ends with the image's format check\n"
                "when it holds a tape format verify knows.\n") +
                captureInputHelp(),
            &status))
        return status;
    tvcli::LabelNotes given;
    // Labels and notes are parsed before anything is read, so a bad one stops with a usage error
    // and no files touched.
    if (!tvcli::labelNotesOf(p, kProgram, &given)) return ExitUsage;
    // Without --to the form is raw, the same default the option's help states.
    const QString form =
        p.isSet(QStringLiteral("to")) ? p.value(QStringLiteral("to")) : QStringLiteral("raw");
    if (!checkForm(form, outputForms())) return ExitUsage;
    // This only rejects fewer than two. Whether two are enough depends on the frames' format, so
    // that is checked after reading.
    if (p.positional().size() < 2) {
        printError(QString(), QStringLiteral("merge takes three or more reads of the tape (a majority needs "
                                             "three), or two of a tape whose format checksums its blocks"));
        return ExitUsage;
    }
    // Both the image output and the report file are compared with every read before anything is
    // read or written, so neither can overwrite a read it is made from.
    for (const QString& out : {p.value(QStringLiteral("output")), p.value(report)})
        for (const QString& in : p.positional())
            if (tvcli::sameFile(in, out)) {
                printError(out, QStringLiteral(
                                    "the output would replace a read it is made from; choose another name"));
                return ExitUsage;
            }
    // The console writes its rendering into this sink, whose text renderForm turns into the chosen
    // form. The table is loaded before the reads so that a bad table costs no reading.
    tape::RecordingSink sink;
    tape::ConsoleCore core(&sink);
    if (!loadTable(core, p.value(QStringLiteral("table")))) return ExitInput;
    // Sources for the record are gathered only when one will be written: not with --no-provenance,
    // and only where recordsBeside allows one beside the output. They are collected by
    // sources.take() when the record is built.
    tvcli::SourcesInBackground sources(p.positional(),
                                       !p.isSet(QStringLiteral("no-provenance")) &&
                                           tvcli::recordsBeside(p.value(QStringLiteral("output"))));
    QList<QByteArray> reads;
    if (!readAll(p.positional(), p, &reads, &status)) return status;
    // Two reads give no strict majority, so two are accepted only when checksummedFormat finds a
    // block-checksummed format in them.
    if (reads.size() == 2 && tape::checksummedFormat(reads).isEmpty()) {
        printError(QString(), QStringLiteral("merge takes three or more reads of the tape (a majority needs "
                                             "three); two suffice only for a tape whose format checksums its "
                                             "blocks (%1), and these reads hold none")
                                  .arg(tape::checksummedFormatKeys().join(QStringLiteral(", "))));
        return ExitUsage;
    }

    // m.tooDifferent is the index of a read that could not be aligned, or negative. In that case
    // nothing is written, neither the report nor the image.
    const tape::TapeMerge m = tape::mergeTapes(reads);
    if (m.tooDifferent >= 0) {
        printError(
            tvcli::inputName(p.positional()[m.tooDifferent]),
            QStringLiteral("too different from the other reads to align (from frame %1 of the reference "
                           "on); nothing was merged")
                .arg(m.unalignedAt));
        return tvcli::ExitDifferent;
    }
    // Each place without a majority becomes one line. The lines go to the report file when it is
    // set, and to the summary either way.
    QStringList places;
    for (const tvcore::NoMajority& n : m.noMajority)
        places << tape::describeNoMajority(n);
    if (p.isSet(report)) {
        // With no places the report is an empty file; otherwise it holds one place a line, each
        // ending in a newline. It is written before the image, so a report failure returns with no
        // image written.
        const QByteArray text =
            places.isEmpty() ? QByteArray() : (places.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        if (const int rc = writeOutput(p.value(report), text); rc != ExitOk) return rc;
    }
    // The count is kept for the summary and the reads are freed before rendering, since from here
    // only m.image is used.
    const qsizetype readCount = reads.size();
    reads.clear(); // the image is all that is written
    // The raw image is written as it is; the other forms are rendered by the console.
    QByteArray payload;
    if (form == QLatin1String("raw")) {
        payload = m.image;
    } else {
        // Hex form switches the console to hexadecimal. relire re-reads the image into the console
        // (skipped when the image is empty), and renderForm then builds the payload from the
        // sink's text.
        core.setHexa(form == QLatin1String("hex"));
        if (!m.image.isEmpty()) core.relire(m.image, false);
        payload = renderForm(core, sink.text(), form, false, false);
        // Only the srt form carries the given labels and notes, as lines before the frames.
        if (form == QLatin1String("srt")) payload.prepend(tvcli::noteLines(given));
    }
    // The record holds the sources, the loaded table's codes, the form and the image size in
    // frames; addToRecord then adds the given labels and notes.
    tvcore::Provenance record = tvcli::derivedRecord(kProgram, QStringLiteral("tape"), sources.take(),
                                                     core.defoCode(), core.nameCode(), form, m.image.size());
    tvcli::addToRecord(given, &record);
    // With --no-provenance no record is passed. A failed write returns its status before any
    // summary is printed.
    const int written =
        tvcli::writeCaptureOutput(kProgram, p.value(QStringLiteral("output")), payload,
                                  p.isSet(QStringLiteral("no-provenance")) ? nullptr : &record);
    if (written != ExitOk) return written;

    // For example, four reads merged into a 1200-frame image give "4 reads into 1200 frames".
    QString what = QStringLiteral("%1 reads into %2 frames").arg(readCount).arg(m.image.size());
    QStringList byChecksum;
    for (const tape::ChecksumDecision& d : m.byChecksum) {
        // d.end is one past the block's last frame, so a block with start 100 and end 164 prints
        // "frames 100-163".
        byChecksum << QStringLiteral("%1 (frames %2-%3 of the image): as %4 it")
                          .arg(d.block)
                          .arg(d.start)
                          .arg(d.end - 1)
                          .arg(readsHave(d.reads));
    }
    tvcli::printMergeSummary(kProgram, what, m.disagreements, places,
                             p.isSet(report) ? p.value(report) : QString(), byChecksum);
    // A conflict means the majority's block fails its checksum while some read's verifies. The
    // image keeps the majority's version, and each conflict is reported here and makes the exit 5.
    for (const tape::ChecksumDecision& d : m.checksumConflicts)
        std::fputs(
            QStringLiteral("%1: %2 (frames %3-%4 of the image): the majority's version fails its checksum "
                           "while %5 one that verifies; the image keeps the majority's\n")
                .arg(QLatin1String(kProgram), d.block)
                .arg(d.start)
                .arg(d.end - 1)
                .arg(readsHave(d.reads))
                .toUtf8()
                .constData(),
            stderr);
    // What the image itself proves, when it holds a format verify knows.
    const QString& format = m.format;
    // m.format is empty when the image holds no format that verify knows, and then no verdict line
    // is printed.
    if (!format.isEmpty())
        std::fputs(QStringLiteral("%1: the merged image: %2\n")
                       .arg(QLatin1String(kProgram), tape::verdictLine(tape::checkFormat(m.image, format)))
                       .toUtf8()
                       .constData(),
                   stderr);
    // Exit 0 only when every place had a strict majority and no checksum conflict was found;
    // otherwise ExitDifferent.
    return m.noMajority.isEmpty() && m.checksumConflicts.isEmpty() ? ExitOk : tvcli::ExitDifferent;
}

} // namespace

// Each entry pairs the subcommand's name and one-line summary with the function run on the
// arguments after that name.
const tvcli::CliCommand compareCommand{
    "compare", "compare two reads of one tape, frame by frame, leaders left out", &runCompare};
const tvcli::CliCommand mergeCommand{
    "merge", "the best image of a tape from three or more reads, by majority", &runMerge};

} // namespace tapecli
