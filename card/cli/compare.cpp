// zazozid-cli compare and merge: two reads of one deck set side by side, and the best deck from three or
// more. The alignment and the vote are the core's (compare.h); this file reads the decks and reports.
#include "cli_common.h"
#include "cli_commands.h"
#include "compare.h"
#include "capture_record.h"
#include "label_notes.h"
#include "console_core.h"

#include <cstdio>

namespace zzcli {
namespace {

// Shared by compare and merge; 0 means the option has no short letter.
const OptionDef kTableOption{QStringLiteral("table"), 0, QStringLiteral("FILE"),
                             QStringLiteral("the card code table, for text decks and the text forms"),
                             QStringLiteral("the built-in IBM029.code")};

// Every named deck's column words; false after saying why (*status: the exit code).
bool readDecks(const Options& opts, const card::ConsoleCore& core, const QString& from,
               QList<QByteArray>* decks, int* status) {
    // Decks are read in the order given, so decks[0] is A. The first failure stops the loop and
    // sets *status to its exit code, with the decks already read left in *decks.
    for (const QString& path : opts.positional()) {
        QByteArray words;
        if (const int rc = readDeckWords(core, path, from, &words); rc != ExitOk) {
            *status = rc;
            return false;
        }
        *decks << words;
    }
    return true;
}

int runCompare(const QStringList& args) {
    Options opts({deckFromOption(), kTableOption});
    int status = ExitOk;
    // A false answer covers --help as well as bad options; status then holds the code to exit
    // with.
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("compare"), args, QStringLiteral("compare [OPTIONS] A B"),
            QStringLiteral(
                "Compares two decks card by card and column by column, on the 12 rows a card holds (bits a\n"
                "file carries above them are counted on a line of their own). Prints 'identical: N cards'\n"
                "and exits 0, or one line per differing card (card numbers in A and B, the columns and both\n"
                "patterns in hexadecimal; at most 50 lines) and a summary, and exits 5. A card missing from\n"
                "one read or read twice shows as one card only in A or only in B; a card found elsewhere in\n"
                "the other deck as 'card 10 of A is card 90 of B'.\n") +
                deckInputHelp(),
            &status))
        return status;
    if (opts.positional().size() != 2) {
        printError(QStringLiteral("compare takes two decks, A and B"));
        return ExitUsage;
    }
    card::ConsoleCore core;
    QString from;
    // The table is loaded before the decks are read, because text decks are punched through it.
    if (const int rc = prepareDeckCommand(opts, &core, &from); rc != ExitOk) return rc;
    QList<QByteArray> decks;
    if (!readDecks(opts, core, from, &decks, &status)) return status;
    const QByteArray& a = decks[0];
    const QByteArray& b = decks[1];
    // compareDecks does the alignment, and describeComparison turns its result into the printed
    // lines.
    const card::DeckComparison c = card::compareDecks(a, b);
    for (const QString& line : card::describeComparison(c, a, b))
        tvcli::printLine(line);
    // The help text's "exits 5" is tvcli::ExitDifferent.
    return c.identical() ? ExitOk : tvcli::ExitDifferent;
}

int runMerge(const QStringList& args) {
    Options opts(
        QList<tvcli::OptionDef>{
            deckFromOption(),
            kTableOption,
            {QStringLiteral("to"), 0, QStringLiteral("FORM"),
             QStringLiteral("brt: raw card capture; utf8, text (UTF-16) or hex as decode writes them"),
             QStringLiteral("brt")},
            {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
             QStringLiteral("write to FILE, replaced atomically"), QStringLiteral("standard output")},
            {QStringLiteral("report"), 0, QStringLiteral("FILE"),
             QStringLiteral("write every place without a majority to FILE, one a line"),
             QStringLiteral("the first 50 on standard error")},
            {QStringLiteral("no-provenance"), 0, QString(),
             QStringLiteral(
                 "write no record FILE.json beside the output (and remove one of ours left there)"),
             QStringLiteral("a record is written")}} +
        tvcli::labelNoteOptions());
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("merge"), args, QStringLiteral("merge [OPTIONS] A B C... -o FILE"),
            QStringLiteral(
                "Builds the best deck from three or more reads of it: the reads are aligned card by card\n"
                "as compare does, and every card, every card some reads have and others lack, and every\n"
                "column is decided by a strict majority of all the reads, on the 12 rows; the reads are\n"
                "aligned again with the result until it settles. Standard error counts the places where\n"
                "the reads disagreed and lists each place without a strict majority (card, column, each\n"
                "pattern and the reads that gave it; the deck keeps the first read's); exit 0 when a\n"
                "majority decided everything, 5 when any place had none or the reads are too different\n"
                "to align (then nothing is written). With -o, a record FILE.json names the reads it was "
                "made\n"
                "from.\n") +
                deckInputHelp(),
            &status))
        return status;
    tvcli::LabelNotes given;
    // Reads the label note options into given; a bad one has already been reported when this
    // answers false.
    if (!tvcli::labelNotesOf(opts, kProgram, &given)) return ExitUsage;
    Form form = Form::Brt;
    // Brt is the default. chooseForm is not used here, so the -o file's extension does not choose
    // the form.
    if (opts.isSet(QStringLiteral("to")) && !parseForm(opts.value(QStringLiteral("to")), &form)) {
        printError(QStringLiteral("merge: unknown form '%1' for --to (utf8, text, hex or brt)")
                       .arg(opts.value(QStringLiteral("to"))));
        return ExitUsage;
    }
    // Checked after --to, so a bad form name is reported first.
    if (opts.positional().size() < 3) {
        printError(QStringLiteral("merge takes three or more reads of the deck (a majority needs three)"));
        return ExitUsage;
    }
    const QString report = opts.value(QStringLiteral("report"));
    // Both the output and the report are checked against every read before anything is read or
    // written, so no read is overwritten by its own merge.
    for (const QString& out : {opts.value(QStringLiteral("output")), report})
        for (const QString& in : opts.positional())
            if (tvcli::sameFile(in, out)) {
                printError(out, QStringLiteral(
                                    "the output would replace a read it is made from; choose another name"));
                return ExitUsage;
            }
    card::ConsoleCore core;
    QString from;
    if (const int rc = prepareDeckCommand(opts, &core, &from); rc != ExitOk) return rc;
    QList<QByteArray> reads;
    if (!readDecks(opts, core, from, &reads, &status)) return status;
    const card::DeckMerge m = card::mergeDecks(reads);
    // A non-negative value is the index of the read that could not be aligned.
    if (m.tooDifferent >= 0) {
        printError(tvcli::inputName(opts.positional()[m.tooDifferent]),
                   QStringLiteral("too different from the other reads to align; nothing was merged"));
        return tvcli::ExitDifferent;
    }
    QStringList places;
    for (const tvcore::NoMajority& n : m.noMajority)
        places << card::describeNoMajority(n);
    if (opts.isSet(QStringLiteral("report"))) {
        // An empty text is still written when there are no places, so a report file written
        // earlier is replaced.
        const QByteArray text =
            places.isEmpty() ? QByteArray() : (places.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        if (const int rc = writeOutput(report, text); rc != ExitOk) return rc;
    }
    QByteArray capture;
    // Rebuilds a raw capture card by card from the merged column words. Replacing the console's
    // deck with it lets renderDeck and displayName work on the merged deck alone.
    for (qsizetype i = 0; i < m.deck.size() / card::kCardBytes; ++i)
        card::appendCaptureCard(capture, card::cardFromBytes(m.deck, i * card::kCardBytes));
    core.relire(capture, /*replace*/ true);
    // The record names the reads, the table, the deck's name, the written form and the card count.
    tvcore::Provenance record = tvcli::derivedRecord(
        kProgram, QStringLiteral("cards"), opts.positional(), tablePath(opts.value(QStringLiteral("table"))),
        core.displayName(), formName(form), m.deck.size() / card::kCardBytes);
    tvcli::addToRecord(given, &record);
    // With --no-provenance, a null record is passed instead.
    if (const int rc =
            tvcli::writeCaptureOutput(kProgram, opts.value(QStringLiteral("output")), renderDeck(core, form),
                                      opts.isSet(QStringLiteral("no-provenance")) ? nullptr : &record);
        rc != ExitOk)
        return rc;
    QString what =
        QStringLiteral("%1 reads into %2 cards").arg(reads.size()).arg(m.deck.size() / card::kCardBytes);
    // The note is added only when some columns carried bits above the 12 rows.
    if (m.extraBits > 0)
        what += QStringLiteral(" (on the 12 rows: %1 columns carried other bits)").arg(m.extraBits);
    tvcli::printMergeSummary(kProgram, what, m.disagreements, places,
                             opts.isSet(QStringLiteral("report")) ? report : QString());
    // Exits 0 only when a strict majority decided every place.
    return m.noMajority.isEmpty() ? ExitOk : tvcli::ExitDifferent;
}

} // namespace

// Defined here and listed by main.cpp.
const tvcli::CliCommand compareCommand{
    "compare", "compare two reads of one deck, card by card and column by column", runCompare};
const tvcli::CliCommand mergeCommand{
    "merge", "the best deck from three or more reads, column by column by majority", runMerge};
} // namespace zzcli
