#pragma once
// Two or more reads of one deck compared and merged card by card, column by column. A deck here is the
// column words of whole cards (160 bytes a card, as parseCapture gives them).
#include "record_diff.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace card {

struct DeckComparison {
    qint64 cardsA = 0;
    qint64 cardsB = 0;
    QList<tvcore::DiffHunk> hunks; // in cards
    bool identical() const { return hunks.isEmpty(); }
};
DeckComparison compareDecks(const QByteArray& a, const QByteArray& b);

// The differences, one line per card: "A card 12, B card 12: columns 5 (200/201), 7 (000/004)" for a card
// both reads have with other holes, "A card 3, B card 3: only in A" or "only in B" for a card one read
// lacks (numbers and columns from 1; for a missing card, the place it would take). At most maxLines, then
// a line counting the rest, then a summary.
QStringList describeDifferences(const DeckComparison& c, const QByteArray& a, const QByteArray& b,
                                int maxLines = 50);

struct DeckMerge {
    QByteArray deck;                 // whole cards
    qint64 disagreements = 0;        // cards or places between cards where the reads did not all agree
    QList<tvcore::NoMajority> noMajority; // card index from 0 in deck, column from 0 (-1: the whole card)
};
DeckMerge mergeDecks(const QList<QByteArray>& reads);

} // namespace card
