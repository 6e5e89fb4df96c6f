// tarvel-cli scan: a tape read from pictures of it. The reading and the joining of pieces are the core's
// (tape_scan.h); this file lists the doubts, sets the exit status and writes the capture with its record.
#include "cli_common.h"
#include "cli_commands.h"

#include "capture_record.h"
#include "label_notes.h"
#include "console_core.h"
#include "tape_scan.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace tapecli {
namespace {

// Reads every picture, joins the pieces and writes the chosen form; any usage error, unreadable
// picture or picture with no tape ends the run at once, and otherwise the exit status depends only
// on whether any doubt or overlap disagreement was counted.
int runScan(const QStringList& args) {
    Options p(
        QList<tvcli::OptionDef>{
            {QStringLiteral("channels"), 0, QStringLiteral("N"),
             QStringLiteral("the tape's channels, 5 to 8"), QStringLiteral("found from the tape's width")},
            {QStringLiteral("reverse"), 0, QString(),
             QStringLiteral("the pictures show the tape's end first (frames are taken right to left, or "
                            "bottom to top)"),
             QStringLiteral("left to right, or top to bottom")},
            {QStringLiteral("table"), 0, QStringLiteral("FILE"),
             QStringLiteral("code table for the text forms, a file or a shipped table by name"),
             QStringLiteral("the built-in ASCII7b")},
            {QStringLiteral("to"), 0, QStringLiteral("FORM"),
             QStringLiteral("output form: raw (the frames, one byte each), srt, utf8, text, rtf, bin or hex"),
             QStringLiteral("raw, or the form of the -o file's extension")},
            forceOption(),
            {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
             QStringLiteral("write to FILE, replaced atomically"), QStringLiteral("standard output")},
            {QStringLiteral("no-provenance"), 0, QString(),
             QStringLiteral(
                 "write no record FILE.json beside the output (and remove one of ours left there)"),
             QStringLiteral("a record is written")}} +
        tvcli::labelNoteOptions());
    // parseCommand fills status when it stops the command, so it returns that status rather than a
    // fixed code.
    int status = ExitOk;
    if (!tvcli::parseCommand(
            p, kProgram, QStringLiteral("scan"), args, QStringLiteral("scan [OPTIONS] IMAGE... -o FILE"),
            QStringLiteral(
                "Reads a tape from pictures of it (PNG, JPEG, TIFF, PNM): scans or photographs, at any "
                "angle,\n"
                "holes dark or light against the paper. The feed holes give the frames and tell channel 1's\n"
                "side (the side with fewer channels beside them); each hole place is measured against the\n"
                "paper of its frame. A place neither clearly punched nor clearly blank is a doubt, listed "
                "on\n"
                "standard error (picture, frame, channel) and left blank, never guessed. Several pictures "
                "of\n"
                "one long tape, given in the tape's order, are joined where they overlap; a hole one piece\n"
                "is sure of settles the other's doubt, and overlaps that disagree are listed. With -o, a\n"
                "record FILE.json names the pictures (SHA-256), the scale and angle found and the number of\n"
                "doubts. Exit 0 when every hole is certain and the overlaps agree, 5 when a doubt or a\n"
                "disagreement is listed, 2 when a picture cannot be read or shows no tape.\n"),
            &status))
        return status;
    tvcli::LabelNotes given;
    // The label notes are read before the pictures are checked, so a bad note is a usage error
    // even when no picture is given.
    if (!tvcli::labelNotesOf(p, kProgram, &given)) return ExitUsage;
    const QStringList images = p.positional();
    if (images.isEmpty()) {
        printError(QString(), QStringLiteral("scan takes one or more pictures of a tape"));
        return ExitUsage;
    }
    tape::TapeScanOptions options;
    options.reverse = p.isSet(QStringLiteral("reverse"));
    // Only a whole number from 5 to 8 is taken: "4", "9" or "eight" gives a usage error. When the
    // option is not given, options.channels stays unset, and the check after scanning relies on
    // that.
    if (p.isSet(QStringLiteral("channels"))) {
        bool ok = false;
        options.channels = p.value(QStringLiteral("channels")).toInt(&ok);
        if (!ok || options.channels < 5 || options.channels > 8) {
            printError(QString(), QStringLiteral("--channels takes 5, 6, 7 or 8, not '%1'")
                                      .arg(p.value(QStringLiteral("channels"))));
            return ExitUsage;
        }
    }
    QString form;
    if (!chooseForm(p, QStringLiteral("raw"), &form)) return ExitUsage;
    const QString output = p.value(QStringLiteral("output"));
    // Every input is compared with the output before anything is read, because the atomic replace
    // of the output would otherwise overwrite a picture.
    for (const QString& in : images)
        if (tvcli::sameFile(in, output)) {
            printError(output, QStringLiteral("the output would replace a picture it is read from; choose "
                                              "another name"));
            return ExitUsage;
        }
    tape::RecordingSink sink;
    tape::ConsoleCore core(&sink);
    // The code table is loaded before any picture is scanned, so a refused table ends the run with
    // nothing read.
    if (!loadTable(core, p.value(QStringLiteral("table")))) return ExitInput;

    QList<tape::ScannedTape> pieces;
    qint64 doubts = 0;
    // Pictures are scanned in the order given, which is the tape's order for joining. Each
    // picture's doubts are printed as soon as it is scanned, so they stay listed even if a later
    // picture fails.
    for (const QString& image : images) {
        tape::ScannedTape t;
        QString why;
        if (!tape::scanTapeFile(image, options, &t, &why)) {
            printError(tvcli::inputName(image), why);
            return ExitInput;
        }
        if (!t.found) {
            printError(tvcli::inputName(image), QStringLiteral("no tape found in the picture"));
            return ExitInput;
        }
        for (const tape::TapeDoubt& d : t.doubts)
            printError(tvcli::inputName(image), tape::describeDoubt(d));
        doubts += t.doubts.size();
        pieces << t;
    }
    // With no --channels, each picture has its own channel count, and every piece must match the
    // first: with pieces of 8, 8 and 5 channels, the third is refused and the error names the
    // first picture.
    if (!options.channels)
        for (qsizetype i = 1; i < pieces.size(); ++i)
            if (pieces[i].channels != pieces[0].channels) {
                printError(tvcli::inputName(images[i]),
                           QStringLiteral("shows a tape of %1 channels, %2 one of %3: not pieces of one tape")
                               .arg(pieces[i].channels)
                               .arg(tvcli::inputName(images[0]))
                               .arg(pieces[0].channels));
                return ExitInput;
            }
    // The join settles doubts that another piece is sure of and reports the places that disagree;
    // each of these places also counts as a doubt.
    const tape::JoinedTape joined = tape::joinPieces(pieces);
    for (const tape::JoinPlace& place : joined.places) {
        const QString where = place.frame > 0 ? QStringLiteral("frame %1: ").arg(place.frame) : QString();
        // place.piece counts from 1, hence the minus one. A place with no frame above 0 is listed
        // without a frame prefix.
        printError(tvcli::inputName(images[place.piece - 1]), where + place.why);
    }
    doubts += joined.places.size();

    QByteArray payload;
    // raw writes the joined frames one byte each. Every other form passes through the console: the
    // hex flag is set first, the frames are replayed only when there are any, and the form is
    // rendered from the text the sink recorded.
    if (form == QLatin1String("raw")) {
        payload = joined.frames;
    } else {
        core.setHexa(form == QLatin1String("hex"));
        if (!joined.frames.isEmpty()) core.relire(joined.frames, false);
        payload = renderForm(core, sink.text(), form, false, false);
        // Only srt gets the label notes as leading lines.
        if (form == QLatin1String("srt")) payload.prepend(tvcli::noteLines(given));
    }
    tvcore::Provenance record =
        tvcli::derivedRecord(kProgram, QStringLiteral("tape"), images, core.defoCode(), core.nameCode(), form,
                             joined.frames.size());
    QJsonArray pictures;
    // Each picture's entry takes its file and hash from the record source at the same index, and
    // its frames, channels, scale and angle from its own scan.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const tvcore::Provenance::Source& s = record.derivedFrom[i];
        pictures.append(QJsonObject{{QStringLiteral("file"), s.file},
                                    {QStringLiteral("sha256"), s.sha256},
                                    {QStringLiteral("frames"), qint64(pieces[i].frames.size())},
                                    {QStringLiteral("channels"), pieces[i].channels},
                                    {QStringLiteral("dpi"), std::round(pieces[i].dpi * 10) / 10},
                                    {QStringLiteral("angle"), std::round(pieces[i].angle * 100) / 100}});
    }
    record.extra.insert(QStringLiteral("images"), pictures);
    record.extra.insert(QStringLiteral("doubts"), doubts);
    tvcli::addToRecord(given, &record);
    // --no-provenance passes no record. A failed write returns its own status before the summary
    // is printed.
    if (const int rc = tvcli::writeCaptureOutput(
            kProgram, output, payload, p.isSet(QStringLiteral("no-provenance")) ? nullptr : &record);
        rc != ExitOk)
        return rc;
    // The summary goes to standard error, so standard output carries only the payload when there
    // is no -o.
    printError(QString(), QStringLiteral("%1 frame(s) from %2 picture(s), %3 doubt(s)")
                              .arg(joined.frames.size())
                              .arg(images.size())
                              .arg(doubts));
    // One doubt or disagreement is enough for ExitDifferent, even though the output has already
    // been written.
    return doubts == 0 ? ExitOk : tvcli::ExitDifferent;
}

} // namespace

const tvcli::CliCommand scanCommand{"scan", "read a tape from scans or photographs of it", runScan};
} // namespace tapecli
