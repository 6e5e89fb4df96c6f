#pragma once
// The sequence numbers that program and data decks carry (columns 73-80 by custom): the remedy of a
// dropped deck. Checks a deck's order by them and gives the order that puts it back. The cards are given
// as the characters a keypunch printed over their columns (ConsoleCore::printedColumns), so that the
// numbers are read through whichever table the deck was punched in.
#include <QList>
#include <QString>
#include <QStringList>

namespace card {

// Columns of the sequence field, from 1, both included.
struct SeqField {
    int first = 73;
    int last = 80;
};

// Parses "73-80" (or one column, "80"): false when it is not a range within 1..80.
bool parseSeqField(const QString& text, SeqField* field);

// The number a card carries: the digits that end the field (blanks after them allowed); false when the
// field does not end in a digit.
bool sequenceNumber(const QString& printed, SeqField field, quint64* number);

// The field holds a number on most cards (more than half).
bool holdsSequence(const QStringList& printed, SeqField field);

// The letters before the number in the field ("LAP" of LAP00010, blanks left out): the deck a card belongs
// to when several are mixed. Empty for a card without letters or without a number.
QString deckLetters(const QString& printed, SeqField field);

// The decks a sequence field tells apart, in the order each one's first card came: a card without a
// number belongs to the deck of the card read before it (cards before the first numbered one, to that
// card's deck). One deck, named "", when no card has letters.
struct DeckOfCards {
    QString letters;
    QList<qsizetype> cards; // indices into printed, in the order read
};
QList<DeckOfCards> decksOf(const QStringList& printed, SeqField field);

struct SeqProblem {
    qint64 card = 0; // from 1, in the order read
    QString what;
};

// One deck of several in one file, checked on its own.
struct DeckSequence {
    QString letters;
    qint64 cards = 0, numbered = 0;
    quint64 lowest = 0, highest = 0, step = 0;
    qint64 outOfOrder = 0, repeated = 0, gaps = 0, unnumbered = 0;
};

struct SequenceReport {
    SeqField field;
    bool found = false; // most cards are numbered in the field
    qint64 cards = 0;
    qint64 numbered = 0;
    quint64 lowest = 0, highest = 0;
    quint64 step = 0; // the deck's usual step between neighbouring numbers
    qint64 outOfOrder = 0, repeated = 0, gaps = 0, unnumbered = 0;
    QList<SeqProblem> problems; // in card order, the first kMaxSeqProblems
    qint64 problemCount = 0;
    // When the field's letters name more than one deck: each deck's own check (the counts above are
    // their sums), and the cards that return to a deck after another deck's cards (the decks are mixed).
    QList<DeckSequence> decks;
    qint64 mixed = 0;
    bool inOrder() const { return found && problemCount == 0; }
};

constexpr int kMaxSeqProblems = 1000;

// Checks the order: cards out of order (those outside the longest run of cards already in order, so two
// swapped cards are two cards, not the tail between them), numbers repeated, gaps wider than the usual step
// (cards possibly missing, named by the card after the gap), cards without a number. Several decks (see
// decksOf) are each checked on their own, and a card that returns to a deck after another's is a problem.
SequenceReport checkSequence(const QStringList& printed, SeqField field);

// The order (indices into printed) that sorts the deck by its numbers, stable; a card without a number
// keeps to the card read before it (cards before the first numbered one stay in front). Several decks are
// sorted deck by deck, in the order each deck's first card came, never interleaved by number.
QList<qsizetype> sequenceOrder(const QStringList& printed, SeqField field);

// The report as verify prints it: the field and what the deck holds, one line per problem (at most
// maxProblems, then a count of the rest), then "in order: ..." or "not in order: ...".
QStringList describeSequence(const SequenceReport& r, int maxProblems = 50);

} // namespace card
