// zazozid-cli compare and merge: two reads of one deck set side by side, and the best deck from three or
// more. The alignment and the vote are the core's (compare.h); this file reads the decks and reports.
#include "cli_common.h"
#include "cli_commands.h"
#include "compare.h"
#include "console_core.h"

#include <cstdio>

namespace zzcli {
namespace {

int runCompare(const QStringList& args) {
    Options opts({});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("compare"), args, QStringLiteral("compare A B"),
            QStringLiteral(
                "Compares two decks (raw capture, column binary or text deck, by extension) card by card\n"
                "and column by column, on the 12 rows a card holds (bits a file carries above them are\n"
                "counted on a line of their own). Prints 'identical: N cards' and exits 0, or one line per\n"
                "differing card (card numbers in A and B, the columns and both patterns in hexadecimal; at\n"
                "most 50 lines) and a summary, and exits 5. A card missing from one read or read twice\n"
                "shows as one card only in A or only in B; a card found elsewhere in the other deck as\n"
                "'card 10 of A is card 90 of B'."),
            &status))
        return status;
    if (opts.positional().size() != 2) {
        printError(QStringLiteral("compare takes two decks, A and B"));
        return ExitUsage;
    }
    QByteArray a, b;
    if (!readDeck(opts.positional()[0], &a) || !readDeck(opts.positional()[1], &b)) return ExitInput;
    const card::DeckComparison c = card::compareDecks(a, b);
    for (const QString& line : card::describeComparison(c, a, b))
        tvcli::printLine(line);
    return c.identical() ? ExitOk : tvcli::ExitDifferent;
}

int runMerge(const QStringList& args) {
    Options opts({{QStringLiteral("table"), 0, QStringLiteral("FILE"),
                   QStringLiteral("the card code table, for the text forms"),
                   QStringLiteral("the built-in IBM029.code")},
                  {QStringLiteral("to"), 0, QStringLiteral("FORM"),
                   QStringLiteral("brt: raw card capture; utf8, text (UTF-16) or hex as decode writes them"),
                   QStringLiteral("brt")},
                  {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
                   QStringLiteral("write to FILE, replaced atomically"), QStringLiteral("standard output")},
                  {QStringLiteral("report"), 0, QStringLiteral("FILE"),
                   QStringLiteral("write every place without a majority to FILE, one a line"),
                   QStringLiteral("the first 50 on standard error")}});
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
                "to align (then nothing is written)."),
            &status))
        return status;
    Form form = Form::Brt;
    if (opts.isSet(QStringLiteral("to")) && !parseForm(opts.value(QStringLiteral("to")), &form)) {
        printError(QStringLiteral("merge: unknown form '%1' for --to (utf8, text, hex or brt)")
                       .arg(opts.value(QStringLiteral("to"))));
        return ExitUsage;
    }
    if (opts.positional().size() < 3) {
        printError(QStringLiteral("merge takes three or more reads of the deck (a majority needs three)"));
        return ExitUsage;
    }
    const QString report = opts.value(QStringLiteral("report"));
    for (const QString& out : {opts.value(QStringLiteral("output")), report})
        for (const QString& in : opts.positional())
            if (tvcli::sameFile(in, out)) {
                printError(out, QStringLiteral("the output would replace a read it is made from; choose another name"));
                return ExitUsage;
            }
    card::ConsoleCore core;
    if (const int rc = loadTable(core, opts.value(QStringLiteral("table"))); rc != ExitOk) return rc;
    QList<QByteArray> reads;
    for (const QString& path : opts.positional()) {
        QByteArray deck;
        if (!readDeck(path, &deck)) return ExitInput;
        reads << deck;
    }
    const card::DeckMerge m = card::mergeDecks(reads);
    if (m.tooDifferent >= 0) {
        printError(tvcli::inputName(opts.positional()[m.tooDifferent]),
                   QStringLiteral("too different from the other reads to align; nothing was merged"));
        return tvcli::ExitDifferent;
    }
    QStringList places;
    for (const tvcore::NoMajority& n : m.noMajority)
        places << card::describeNoMajority(n);
    if (opts.isSet(QStringLiteral("report"))) {
        const QByteArray text =
            places.isEmpty() ? QByteArray() : (places.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        if (const int rc = writeOutput(report, text); rc != ExitOk) return rc;
    }
    QByteArray capture;
    for (qsizetype i = 0; i < m.deck.size() / card::kCardBytes; ++i)
        card::appendCaptureCard(capture, card::cardFromBytes(m.deck, i * card::kCardBytes));
    core.relire(capture, /*replace*/ true);
    if (const int rc = writeOutput(opts.value(QStringLiteral("output")), renderDeck(core, form)); rc != ExitOk)
        return rc;
    QString what = QStringLiteral("%1 reads into %2 cards").arg(reads.size()).arg(m.deck.size() / card::kCardBytes);
    if (m.extraBits > 0) what += QStringLiteral(" (on the 12 rows: %1 columns carried other bits)").arg(m.extraBits);
    tvcli::printMergeSummary(kProgram, what, m.disagreements, places, opts.isSet(QStringLiteral("report")) ? report : QString());
    return m.noMajority.isEmpty() ? ExitOk : tvcli::ExitDifferent;
}

const tvcli::CliRegistrar
    compareReg({"compare", "compare two reads of one deck, card by card and column by column", runCompare});
const tvcli::CliRegistrar
    mergeReg({"merge", "the best deck from three or more reads, column by column by majority", runMerge});

} // namespace
} // namespace zzcli
