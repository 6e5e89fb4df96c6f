/*
 * Compares and merges reads of one deck on the 12 row bits of each column word. Every deck is
 * first cut to whole cards and masked by rowsOnly. compareDecks then aligns two decks in card
 * units and pairs identical cards that stand in hunks on both sides as moved. describeComparison
 * masks again and walks the same hunks to write one line per changed, one-sided or moved card.
 * mergeDecks votes over the masked reads, and describeNoMajority words a vote that found no
 * winner.
 */
#include "compare.h"

#include "card_code.h"

#include <QHash>
#include <QSet>

#include <cstring>

namespace card {

using tvcore::DiffHunk;

namespace {

// Only the row bits, as three zero-padded hexadecimal digits.
QString pattern(quint16 w) {
    return QStringLiteral("%1").arg(w & kPatternMask, 3, 16, QLatin1Char('0'));
}

// The columns where two cards differ, as "5 (200/201)", at most a dozen, then how many more.
QString differingColumns(const Card& x, const Card& y) {
    constexpr int kShown = 12;
    QStringList parts;
    int count = 0;
    for (int col = 0; col < kColumns; ++col) {
        if (x[size_t(col)] == y[size_t(col)]) continue;
        // count keeps rising past kShown so the tail is exact: 15 differing columns list 12, then
        // "and 3 more".
        if (++count <= kShown)
            parts << QStringLiteral("%1 (%2/%3)")
                         .arg(col + 1)
                         .arg(pattern(x[size_t(col)]), pattern(y[size_t(col)]));
    }
    QString s = (count == 1 ? QStringLiteral("column ") : QStringLiteral("columns ")) +
                parts.join(QStringLiteral(", "));
    if (count > kShown) s += QStringLiteral(" and %1 more").arg(count - kShown);
    return s;
}

// The deck with every column word cut to its 12 rows; *extra counts the columns that had more.
QByteArray rowsOnly(const QByteArray& deck, qint64* extra) {
    // A trailing partial card is dropped before masking, so 170 bytes keep 160; extra counts
    // column words, not bits.
    QByteArray out = deck.left(deck.size() / kCardBytes * kCardBytes);
    *extra = 0;
    for (qsizetype i = 0; i + 1 < out.size(); i += 2) {
        quint16 w;
        // memcpy reads the word in host byte order, which is also how it is written back.
        std::memcpy(&w, out.constData() + i, 2);
        if (w & ~kPatternMask) {
            ++*extra;
            w &= kPatternMask;
            std::memcpy(out.data() + i, &w, 2);
        }
    }
    return out;
}

} // namespace

DeckComparison compareDecks(const QByteArray& deckA, const QByteArray& deckB) {
    DeckComparison c;
    const QByteArray a = rowsOnly(deckA, &c.extraBitsA);
    const QByteArray b = rowsOnly(deckB, &c.extraBitsB);
    c.cardsA = a.size() / kCardBytes;
    c.cardsB = b.size() / kCardBytes;
    c.alignment = tvcore::alignReads(a, b, kCardBytes);
    // Cards of A that are not where B has them, and cards of B likewise: one that has its twin on the
    // other side is a moved card, not a changed one (paired in order, so repeated cards pair up once).
    QHash<QByteArray, QList<qint64>> unmatchedB;
    // Each B card inside a hunk is indexed by its bytes, its indices kept in ascending order.
    for (const DiffHunk& h : c.alignment.hunks)
        for (qint64 j = h.bStart; j < h.bStart + h.bLen; ++j)
            unmatchedB[b.mid(j * kCardBytes, kCardBytes)].append(j);
    for (const DiffHunk& h : c.alignment.hunks) {
        for (qint64 i = h.aStart; i < h.aStart + h.aLen; ++i) {
            auto it = unmatchedB.find(a.mid(i * kCardBytes, kCardBytes));
            // takeFirst uses up the B index, so each B card pairs at most once: two identical A
            // cards with one twin in B give one move, and the second stays changed or only in A.
            if (it == unmatchedB.end() || it->isEmpty()) continue;
            c.moved.append({i, it->takeFirst()});
        }
    }
    return c;
}

QStringList describeComparison(const DeckComparison& c, const QByteArray& deckA, const QByteArray& deckB,
                               int maxLines) {
    // The comparison keeps only the alignment, so the decks must be masked again exactly as
    // compareDecks did for the hunk indices to match.
    qint64 ignored;
    const QByteArray a = rowsOnly(deckA, &ignored);
    const QByteArray b = rowsOnly(deckB, &ignored);
    QSet<qint64> movedA, movedB;
    for (const MovedCard& m : c.moved) {
        movedA.insert(m.a);
        movedB.insert(m.b);
    }
    QStringList lines;
    qint64 total = 0, onlyA = 0, onlyB = 0, changed = 0;
    auto add = [&](const QString& line) {
        // total also counts lines dropped past maxLines, moved lines included, so the closing
        // count is of all of them.
        if (++total <= maxLines) lines << line;
    };
    for (const DiffHunk& h : c.alignment.hunks) {
        // Cards both reads have in this place are paired in order; the rest are in one read only.
        const qint64 paired = qMin(h.aLen, h.bLen);
        for (qint64 k = 0; k < qMax(h.aLen, h.bLen); ++k) {
            const qint64 i = h.aStart + k, j = h.bStart + k;
            // A card that moved leaves its position; if only one side of a pair moved, the other
            // is reported as only in A or only in B.
            const bool hasA = k < h.aLen && !movedA.contains(i);
            const bool hasB = k < h.bLen && !movedB.contains(j);
            if (hasA && hasB) {
                ++changed;
                add(QStringLiteral("A card %1, B card %2: %3")
                        .arg(i + 1)
                        .arg(j + 1)
                        .arg(differingColumns(cardFromBytes(a, i * kCardBytes),
                                              cardFromBytes(b, j * kCardBytes))));
            } else if (hasA) {
                ++onlyA;
                add(QStringLiteral("A card %1, B card %2: only in A")
                        .arg(i + 1)
                        .arg(h.bStart + qMin(k, paired) + 1));
            } else if (hasB) {
                ++onlyB;
                add(QStringLiteral("A card %1, B card %2: only in B")
                        .arg(h.aStart + qMin(k, paired) + 1)
                        .arg(j + 1));
            }
        }
    }
    for (const MovedCard& m : c.moved)
        add(QStringLiteral("card %1 of A is card %2 of B").arg(m.a + 1).arg(m.b + 1));
    if (total > maxLines) lines << QStringLiteral("... and %1 more differing cards").arg(total - maxLines);
    if (c.alignment.unaligned > 0)
        lines << QStringLiteral(
                     "too different to align: from A card %1 on, %2 cards could only be set side by "
                     "side by position")
                     .arg(c.alignment.firstUnalignedA + 1)
                     .arg(c.alignment.unaligned);
    if (c.extraBitsA || c.extraBitsB)
        lines << QStringLiteral("compared on the 12 rows: A carries other bits in %1 columns, B in %2")
                     .arg(c.extraBitsA)
                     .arg(c.extraBitsB);
    // Moved cards lie inside hunks, so a deck with moves never counts as identical.
    if (c.identical())
        lines << QStringLiteral("identical: %1 cards").arg(c.cardsA);
    else
        lines << QStringLiteral("different: %1 cards with other holes, %2 only in A, %3 only in B, %4 moved")
                     .arg(changed)
                     .arg(onlyA)
                     .arg(onlyB)
                     .arg(c.moved.size());
    return lines;
}

DeckMerge mergeDecks(const QList<QByteArray>& reads) {
    DeckMerge m;
    QList<QByteArray> rows;
    for (const QByteArray& r : reads) {
        qint64 extra = 0;
        rows << rowsOnly(r, &extra);
        m.extraBits += extra;
    }
    // Whole cards are the records and 2-byte units the columns, the same words describeNoMajority
    // reads back from a variant.
    const tvcore::MergeResult r = tvcore::mergeRecords(rows, kCardBytes, 2);
    m.deck = r.merged;
    m.disagreements = r.disagreements;
    m.noMajority = r.noMajority;
    m.tooDifferent = r.tooDifferent;
    return m;
}

QString describeNoMajority(const tvcore::NoMajority& n) {
    QString where = QStringLiteral("card %1").arg(n.record + 1);
    if (n.unit >= 0) where += QStringLiteral(" column %1").arg(n.unit + 1);
    const bool column = n.unit >= 0;
    // With unit -1 the variant is a whole card and is shown only as "a card"; otherwise its first
    // two bytes are the column word.
    return tvcore::describeVariants(where, n.variants, [column](const QByteArray& v) {
        if (!column) return QStringLiteral("a card");
        quint16 w = 0;
        std::memcpy(&w, v.constData(), 2);
        return pattern(w);
    });
}

} // namespace card
