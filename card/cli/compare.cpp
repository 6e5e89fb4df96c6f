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
                "and column by column. Prints\n"
                "'identical: N cards' and exits 0, or one line per differing card (card numbers in A and\n"
                "B, the columns and both patterns in hexadecimal; at most 50 lines) and exits 5. A card\n"
                "missing from one read or read twice shows as one card only in A or only in B."),
            &status))
        return status;
    if (opts.positional().size() != 2) {
        printError(QStringLiteral("compare takes two decks, A and B"));
        return ExitUsage;
    }
    QByteArray a, b;
    if (!readDeck(opts.positional()[0], &a) || !readDeck(opts.positional()[1], &b)) return ExitInput;
    const card::DeckComparison c = card::compareDecks(a, b);
    if (c.identical()) {
        tvcli::printLine(QStringLiteral("identical: %1 cards").arg(c.cardsA));
        return ExitOk;
    }
    for (const QString& line : card::describeDifferences(c, a, b))
        tvcli::printLine(line);
    return tvcli::ExitDifferent;
}

int runMerge(const QStringList& args) {
    Options opts({{QStringLiteral("table"), 0, QStringLiteral("FILE"),
                   QStringLiteral("the card code table, for the text forms"),
                   QStringLiteral("the built-in IBM029.code")},
                  {QStringLiteral("to"), 0, QStringLiteral("FORM"),
                   QStringLiteral("brt: raw card capture; utf8, text (UTF-16) or hex as decode writes them"),
                   QStringLiteral("brt")},
                  {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
                   QStringLiteral("write to FILE, replaced atomically"), QStringLiteral("standard output")}});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("merge"), args, QStringLiteral("merge [OPTIONS] A B C... -o FILE"),
            QStringLiteral(
                "Builds the best deck from three or more reads of it: the reads are aligned card by card\n"
                "with the first as compare does, and each column is decided by majority. Standard error\n"
                "counts the places where the reads disagreed and lists the cards and columns without a\n"
                "majority (kept as the first read has them); exit 5 when there is any."),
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
    card::ConsoleCore core;
    if (const int rc = loadTable(core, opts.value(QStringLiteral("table"))); rc != ExitOk) return rc;
    QList<QByteArray> reads;
    for (const QString& path : opts.positional()) {
        QByteArray deck;
        if (!readDeck(path, &deck)) return ExitInput;
        reads << deck;
    }
    const card::DeckMerge m = card::mergeDecks(reads);
    QByteArray capture;
    for (qsizetype i = 0; i < m.deck.size() / card::kCardBytes; ++i)
        card::appendCaptureCard(capture, card::cardFromBytes(m.deck, i * card::kCardBytes));
    core.relire(capture, /*replace*/ true);
    if (const int rc = writeOutput(opts.value(QStringLiteral("output")), renderDeck(core, form));
        rc != ExitOk)
        return rc;

    QString summary = QStringLiteral("%1: merged %2 reads into %3 cards; the reads disagreed in %4 places")
                          .arg(QLatin1String(kProgram))
                          .arg(reads.size())
                          .arg(m.deck.size() / card::kCardBytes)
                          .arg(m.disagreements);
    if (m.noMajority.isEmpty()) {
        summary += QStringLiteral(", a majority decided each\n");
    } else {
        QStringList places;
        for (const tvcore::NoMajority& n : m.noMajority)
            places << (n.unit < 0 ? QStringLiteral("card %1").arg(n.record + 1)
                                  : QStringLiteral("card %1 column %2").arg(n.record + 1).arg(n.unit + 1));
        summary += QStringLiteral("; no majority at %1 places, kept from the first read: %2\n")
                       .arg(m.noMajority.size())
                       .arg(places.join(QStringLiteral(", ")));
    }
    std::fputs(summary.toUtf8().constData(), stderr);
    return m.noMajority.isEmpty() ? ExitOk : tvcli::ExitDifferent;
}

const tvcli::CliRegistrar
    compareReg({"compare", "compare two reads of one deck, card by card and column by column", runCompare});
const tvcli::CliRegistrar
    mergeReg({"merge", "the best deck from three or more reads, column by column by majority", runMerge});

} // namespace
} // namespace zzcli
