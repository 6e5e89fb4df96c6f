// zazozid-cli verify and sort: a deck's order checked by its sequence numbers, and a dropped deck put back
// in order. The rules are the core's (deck_sequence.h); the numbers are read through --table.
#include "capture_record.h"
#include "cli_common.h"
#include "cli_commands.h"

#include "console_core.h"
#include "deck_sequence.h"

#include <cstdio>

namespace zzcli {
namespace {

// The --table option that verify and sort share; the sequence numbers are read from the characters
// this table gives.
OptionDef tableOption() {
    return {QStringLiteral("table"), 0, QStringLiteral("FILE"),
            QStringLiteral("the card code table the numbers are read through, or a shipped table by name"),
            QStringLiteral("the built-in IBM029.code")};
}

// The --seq option; when it is absent, the field keeps what a default SeqField holds.
OptionDef seqOption() {
    return {QStringLiteral("seq"), 0, QStringLiteral("COLS"),
            QStringLiteral("the sequence field, columns from 1: A-B, or one column"),
            QStringLiteral("73-80, when most cards hold a number at its end")};
}

// The deck's cards and what a keypunch printed over each: the numbers are read from the latter.
struct Deck {
    // The deck's card bytes, kCardBytes per card, in the order they were read.
    QByteArray words;
    // One entry per whole card, at the same index as its card in words.
    QStringList printed;
};

// Fills deck and field for verify and sort. --seq is parsed first, so a bad field is refused
// before any deck is read. Only the first positional deck is read; the callers have already
// checked that there is exactly one. The count is cards = words.size() / kCardBytes, so a trailing
// partial card gets no entry in printed and takes no part in checking or sorting.
int readDeckAndField(const Options& opts, card::ConsoleCore& core, Deck* deck, card::SeqField* field) {
    if (opts.isSet(QStringLiteral("seq")) && !card::parseSeqField(opts.value(QStringLiteral("seq")), field)) {
        printError(QStringLiteral("--seq takes columns A-B (or one column) within 1-80, not '%1'")
                       .arg(opts.value(QStringLiteral("seq"))));
        return ExitUsage;
    }
    QString from;
    if (const int rc = prepareDeckCommand(opts, &core, &from); rc != ExitOk) return rc;
    const QString path = opts.positional().first();
    if (const int rc = readDeckWords(core, path, from, &deck->words); rc != ExitOk) return rc;
    const qsizetype cards = deck->words.size() / card::kCardBytes;
    deck->printed.reserve(cards);
    for (qsizetype i = 0; i < cards; ++i)
        deck->printed << core.printedColumns(card::cardFromBytes(deck->words, i * card::kCardBytes));
    return ExitOk;
}

// Prints the sequence report to standard output, then chooses the exit: ExitInput when no sequence
// field was found, ExitOk when the deck is in order, ExitDifferent otherwise.
int runVerify(const QStringList& args) {
    Options opts({tableOption(), deckFromOption(), seqOption()});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("verify"), args, QStringLiteral("verify [OPTIONS] DECK"),
            QStringLiteral(
                "Checks the order of a deck by its sequence field, the numbers program and data decks\n"
                "carry (columns 73-80 unless --seq says otherwise; the field must end in digits on most\n"
                "cards). Reports cards out of order (those outside the longest run already in order),\n"
                "numbers repeated, gaps wider than the deck's usual step (cards possibly missing) and\n"
                "cards without a number, each with its card number from 1. Exit 0 when the deck is in\n"
                "order, 5 when it is not, 2 when no sequence field is found or the deck is refused.\n") +
                deckInputHelp(),
            &status))
        return status;
    if (opts.positional().size() != 1) {
        printError(QStringLiteral("verify takes one deck"));
        return ExitUsage;
    }
    card::ConsoleCore core;
    Deck deck;
    card::SeqField field;
    if (const int rc = readDeckAndField(opts, core, &deck, &field); rc != ExitOk) return rc;
    const card::SequenceReport report = card::checkSequence(deck.printed, field);
    // The report's lines are joined and ended by a line feed.
    const QString out = card::describeSequence(report).join(QLatin1Char('\n')) + QLatin1Char('\n');
    // A failed write or a failed flush both mean the report may not have reached standard output,
    // so either one ends with ExitOutput.
    if (std::fputs(out.toUtf8().constData(), stdout) < 0 || std::fflush(stdout) != 0) {
        printError(QStringLiteral("standard output"), QStringLiteral("cannot be written"));
        return ExitOutput;
    }
    // The report is printed even when no field is found; only the exit status differs.
    if (!report.found) return ExitInput;
    return report.inOrder() ? ExitOk : ExitDifferent;
}

// Reads the deck, checks that it holds a sequence field, and hands the cards to the core in
// sequence order. It writes the core's deck in the chosen form with a record, then prints a
// summary of how many cards moved and, when several decks were mixed, which ones.
int runSort(const QStringList& args) {
    Options opts(
        {tableOption(),
         deckFromOption(),
         seqOption(),
         {QStringLiteral("to"), 0, QStringLiteral("FORM"),
          QStringLiteral("utf8, text, hex, brt, cbn or ascii, as for decode"),
          QStringLiteral("brt, or the form of the -o file's extension (brt, cbn, txt, hex, asc)")},
         forceOption(),
         {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
          QStringLiteral("write to FILE, replaced atomically"), QStringLiteral("standard output")},
         {QStringLiteral("no-provenance"), 0, QString(),
          QStringLiteral("write no record FILE.json (of the deck the output was made from) beside the "
                         "-o FILE, and remove one of ours left there"),
          QStringLiteral("the record is written")}});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("sort"), args, QStringLiteral("sort [OPTIONS] DECK -o FILE"),
            QStringLiteral(
                "Writes the deck in the order of its sequence field (columns 73-80 unless --seq says\n"
                "otherwise): a dropped deck read in any order comes back in order. Cards with equal\n"
                "numbers keep their order; a card without a number follows the card read before it.\n"
                "Cards of several decks (the letters before the numbers differ, as LAP00010 and\n"
                "PRI00010) are sorted deck by deck, in the order each deck's first card came, and the\n"
                "summary names the decks. Any output form, as for decode; with -o, a record FILE.json\n"
                "names the deck it was made from. Exit 2 when no sequence field is found.\n") +
                deckInputHelp(),
            &status))
        return status;
    if (opts.positional().size() != 1) {
        printError(QStringLiteral("sort takes one deck"));
        return ExitUsage;
    }
    Form form = Form::Brt;
    if (const int rc = chooseForm(opts, Form::Brt, &form); rc != ExitOk) return rc;
    const QString output = opts.value(QStringLiteral("output"));
    // Refused before reading, since the output is replaced as a whole and the input must still be
    // there to be read.
    if (tvcli::sameFile(opts.positional().first(), output)) {
        printError(output,
                   QStringLiteral("the output would replace the input it is made from; choose another name"));
        return ExitUsage;
    }
    card::ConsoleCore core;
    Deck deck;
    card::SeqField field;
    if (const int rc = readDeckAndField(opts, core, &deck, &field); rc != ExitOk) return rc;
    // Sorting needs a sequence field; the message names the field in use, such as 73-80 when no
    // --seq is given.
    if (!card::holdsSequence(deck.printed, field)) {
        printError(inputName(opts.positional().first()),
                   QStringLiteral("no sequence field: most cards hold no number at the end of columns %1-%2")
                       .arg(field.first)
                       .arg(field.last));
        return ExitInput;
    }
    // order lists the original card indexes in their new order. For order [1, 0, 2], the first two
    // cards change places and moved ends at 2.
    const QList<qsizetype> order = card::sequenceOrder(deck.printed, field);
    qint64 moved = 0;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (order[i] != i) ++moved;
        // The core receives the cards one by one in sorted order, and renderDeck writes them from
        // it.
        core.prendre(deck.words.mid(order[i] * card::kCardBytes, card::kCardBytes));
    }
    const tvcore::Provenance record = tvcli::derivedRecord(
        kProgram, QStringLiteral("cards"), opts.positional(), tablePath(opts.value(QStringLiteral("table"))),
        core.displayName(), formName(form), order.size());
    if (const int rc =
            tvcli::writeCaptureOutput(kProgram, output, renderDeck(core, form),
                                      opts.isSet(QStringLiteral("no-provenance")) ? nullptr : &record);
        rc != ExitOk)
        return rc;
    QString what = QStringLiteral("%1 card(s), %2 moved to their place").arg(order.size()).arg(moved);
    // The cards are grouped by the letters before their numbers; names are listed only when more
    // than one deck was mixed.
    const QList<card::DeckOfCards> decks = card::decksOf(deck.printed, field);
    if (decks.size() > 1) {
        QStringList names;
        for (const card::DeckOfCards& d : decks)
            names << QStringLiteral("%1 (%2 card(s))")
                         .arg(d.letters.isEmpty() ? QStringLiteral("without letters") : d.letters)
                         .arg(d.cards.size());
        what += QStringLiteral("; %1 decks, kept apart in the order each one's first card came: %2")
                    .arg(decks.size())
                    .arg(names.join(QStringLiteral(", ")));
    }
    // The summary goes to standard error under the input's name, so standard output holds only the
    // deck when there is no -o.
    printError(inputName(opts.positional().first()), what);
    return ExitOk;
}

} // namespace

// Registers verify and sort, both run from this file's shared reading of the deck and the field.
const tvcli::CliCommand verifyCommand{"verify", "check a deck's order by its sequence numbers", runVerify};
const tvcli::CliCommand sortCommand{"sort", "put a deck in the order of its sequence numbers", runSort};
} // namespace zzcli
