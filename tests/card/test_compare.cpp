// Reads of one deck compared and merged: a missing or doubled card is one difference, other holes are named
// by column, a card out of its place is a moved card, only the 12 rows count, and three damaged reads vote
// column by column.
#include "card_code.h"
#include "compare.h"

#include <gtest/gtest.h>

using namespace card;
using tvcore::DiffHunk;

namespace {

Card numbered(int n) {
    Card c{};
    for (int col = 0; col < kColumns; ++col)
        c[size_t(col)] = quint16((n * 37 + col * 11) % 4096);
    return c;
}

QByteArray deck(const QList<Card>& cards) {
    QByteArray b;
    for (const Card& c : cards)
        b += cardToBytes(c);
    return b;
}

QList<Card> cards(int n) {
    QList<Card> d;
    for (int i = 0; i < n; ++i)
        d << numbered(i);
    return d;
}

Card punched(Card c, int col, quint16 pattern) {
    c[size_t(col)] = pattern;
    return c;
}

} // namespace

TEST(DeckCompare, CardsAlignedAndColumnsNamed) {
    const QList<Card> base = cards(12);
    QList<Card> missing = base;
    missing.removeAt(4);
    QList<Card> twice = base;
    twice.insert(7, base[7]);
    QList<Card> holes = base;
    holes[9] = punched(punched(holes[9], 0, 0x800), 79, 0x001);
    QList<Card> swapped = base;
    swapped.swapItemsAt(1, 10);
    QList<Card> upperBits = base;
    for (Card& c : upperBits)
        c[3] |= 0x1000;
    struct Case {
        const char* name;
        QList<Card> b;
        QList<DiffHunk> hunks;
        QStringList lines;
    };
    const Case cases[] = {
        {"Identical", base, {}, {}},
        {"MissingCard",
         missing,
         {{4, 1, 4, 0}},
         {"A card 5, B card 5: only in A",
          "different: 0 cards with other holes, 1 only in A, 0 only in B, 0 moved"}},
        {"CardReadTwice",
         twice,
         {{7, 0, 7, 1}},
         {"A card 8, B card 8: only in B",
          "different: 0 cards with other holes, 0 only in A, 1 only in B, 0 moved"}},
        {"OtherHoles",
         holes,
         {{9, 1, 9, 1}},
         {QStringLiteral("A card 10, B card 10: columns 1 (%1/800), 80 (%2/001)")
              .arg(numbered(9)[0], 3, 16, QLatin1Char('0'))
              .arg(numbered(9)[79], 3, 16, QLatin1Char('0')),
          "different: 1 cards with other holes, 0 only in A, 0 only in B, 0 moved"}},
        {"SwappedFarApart",
         swapped,
         {{1, 1, 1, 1}, {10, 1, 10, 1}},
         {"card 2 of A is card 11 of B", "card 11 of A is card 2 of B",
          "different: 0 cards with other holes, 0 only in A, 0 only in B, 2 moved"}},
        // Bits above the 12 rows are no holes: the decks hold the same cards, and the report says why.
        {"BitsAboveTheRows",
         upperBits,
         {},
         {"compared on the 12 rows: A carries other bits in 0 columns, B in 12", "identical: 12 cards"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QByteArray a = deck(base), b = deck(k.b);
        const DeckComparison c = compareDecks(a, b);
        EXPECT_EQ(c.alignment.hunks, k.hunks);
        EXPECT_EQ(c.cardsA, 12);
        if (!k.lines.isEmpty()) {
            EXPECT_EQ(describeComparison(c, a, b).join('\n').toStdString(), k.lines.join('\n').toStdString());
        }
    }
}

TEST(DeckMerge, ColumnsByMajority) {
    const QList<Card> base = cards(20);
    QList<Card> r1 = base, r2 = base, r3 = base;
    r1.removeAt(3);                     // a card missed
    r1[10] = punched(r1[10], 5, 0xFFF); // (base card 11)
    r2[11] = punched(r2[11], 6, 0x123); // the same card, another column
    r3.insert(15, base[15]);            // a card read twice
    r3[2] = punched(r3[2], 40, 0x444);
    const DeckMerge m = mergeDecks({deck(r1), deck(r2), deck(r3)});
    EXPECT_EQ(m.deck, deck(base));
    EXPECT_TRUE(m.noMajority.isEmpty());
    EXPECT_EQ(m.disagreements, 4);

    // Three answers for one column, and a card only one read of three has: the first read's column is
    // kept and the place reported; the lone card is left out.
    QList<Card> s1 = base, s2 = base, s3 = base;
    s1[6] = punched(s1[6], 9, 0x001);
    s2[6] = punched(s2[6], 9, 0x002);
    s3[6] = punched(s3[6], 9, 0x003);
    s3.insert(0, numbered(99));
    const DeckMerge n = mergeDecks({deck(s1), deck(s2), deck(s3)});
    EXPECT_EQ(n.deck, deck(s1));
    ASSERT_EQ(n.noMajority.size(), 1);
    EXPECT_EQ(describeNoMajority(n.noMajority[0]),
              "card 7 column 10: 001 in read 1; 002 in read 2; 003 in read 3");
}
