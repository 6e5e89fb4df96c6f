#pragma once
// Two or more reads of one deck compared and merged card by card, column by column. A deck here is the
// column words of whole cards (160 bytes a card, as parseCapture gives them). What a card holds is its
// 12 rows: bits a file carries above them are left out of every comparison and vote, and counted.
#include "record_diff.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace card {

// A card of A found at another place in B: the same holes, out of their place.
struct MovedCard {
    qint64 a = 0; // card index from 0 in A
    qint64 b = 0; // and in B
    bool operator==(const MovedCard&) const = default;
};

struct DeckComparison {
    qint64 cardsA = 0;
    qint64 cardsB = 0;
    qint64 extraBitsA = 0; // columns carrying bits above the 12 rows
    qint64 extraBitsB = 0;
    tvcore::Alignment alignment; // in cards, on the 12 rows
    QList<MovedCard> moved;      // cards of the hunks that stand elsewhere in the other read
    bool identical() const { return alignment.hunks.isEmpty() && alignment.unaligned == 0; }
};
DeckComparison compareDecks(const QByteArray& a, const QByteArray& b);

// The differences, one line per card: "A card 12, B card 12: columns 5 (200/201), 7 (000/004)" for a card
// both reads have with other holes, "A card 3, B card 3: only in A" or "only in B" for a card one read
// lacks (numbers and columns from 1; for a missing card, the place it would take), "card 10 of A is card
// 90 of B" for a moved card. At most maxLines, then a line counting the rest, a note on bits above the 12
// rows, then "identical: N cards" or a summary whose counts are those of the lines.
QStringList describeComparison(const DeckComparison& c, const QByteArray& a, const QByteArray& b,
                               int maxLines = 50);

struct DeckMerge {
    QByteArray deck;                      // whole cards, 12 rows
    qint64 disagreements = 0;             // cards or places between cards where the reads did not all agree
    QList<tvcore::NoMajority> noMajority; // card index from 0 in deck, column from 0 (-1: the whole card)
    int tooDifferent = -1;                // a read that could not be aligned: no deck
    qint64 extraBits = 0;                 // columns, over all reads, carrying bits above the 12 rows
};
DeckMerge mergeDecks(const QList<QByteArray>& reads);

// "card 12 column 5: 200 in reads 1, 2; 201 in read 3" (numbers from 1, patterns in hexadecimal).
QString describeNoMajority(const tvcore::NoMajority& n);

} // namespace card
