#pragma once
// Which card code table a deck was punched in: the share of its punched columns whose pattern each
// candidate table defines, best first (on a tie, the table that defines fewer patterns), with the first
// card decoded under each.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace card {

struct DeckTableGuess {
    QString name; // the table's display name, else its file name
    QString file;
    bool refused = false;
    QString why;
    qint64 punched = 0;   // punched columns of the deck
    qint64 defined = 0;   // of those, the ones whose pattern the table defines
    qint64 tableSize = 0; // patterns the table defines: of two tables that define the whole deck, the
                          // smaller says more (a table that defines every pattern defines any deck)
    double share() const { return punched == 0 ? 0 : double(defined) / double(punched); }
    QString firstCard; // the first card decoded under the table, trailing blanks removed
};

// deck: column words of whole cards (160 bytes a card).
QList<DeckTableGuess> guessDeckTables(const QByteArray& deck, const QStringList& tableFiles);

// The report as the companion prints it and the program shows it: one line per table, best first, the
// number of cards, then the verdict. Tables that define as many of the deck's columns as the best one are
// a tie: the verdict says so, whether they read the deck to the same text, and which hole patterns they
// read differently (what a deck would need to tell them apart).
QStringList describeDeckGuess(const QByteArray& deck, const QList<DeckTableGuess>& ranked);

} // namespace card
