#include "compare.h"

#include "card_code.h"

namespace card {

namespace {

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
        if (++count <= kShown)
            parts << QStringLiteral("%1 (%2/%3)").arg(col + 1).arg(pattern(x[size_t(col)]), pattern(y[size_t(col)]));
    }
    QString s = (count == 1 ? QStringLiteral("column ") : QStringLiteral("columns ")) + parts.join(QStringLiteral(", "));
    if (count > kShown) s += QStringLiteral(" and %1 more").arg(count - kShown);
    return s;
}

} // namespace

DeckComparison compareDecks(const QByteArray& a, const QByteArray& b) {
    DeckComparison c;
    c.cardsA = a.size() / kCardBytes;
    c.cardsB = b.size() / kCardBytes;
    c.hunks = tvcore::alignRecords(a, b, kCardBytes);
    return c;
}

QStringList describeDifferences(const DeckComparison& c, const QByteArray& a, const QByteArray& b, int maxLines) {
    QStringList lines;
    qint64 total = 0, onlyA = 0, onlyB = 0, changed = 0;
    auto add = [&](const QString& line) {
        if (++total <= maxLines) lines << line;
    };
    for (const tvcore::DiffHunk& h : c.hunks) {
        // Cards both reads have in this place are paired in order; the rest are in one read only.
        const qint64 paired = qMin(h.aLen, h.bLen);
        for (qint64 i = 0; i < paired; ++i) {
            ++changed;
            add(QStringLiteral("A card %1, B card %2: %3")
                    .arg(h.aStart + i + 1)
                    .arg(h.bStart + i + 1)
                    .arg(differingColumns(cardFromBytes(a, (h.aStart + i) * kCardBytes),
                                          cardFromBytes(b, (h.bStart + i) * kCardBytes))));
        }
        for (qint64 i = paired; i < h.aLen; ++i) {
            ++onlyA;
            add(QStringLiteral("A card %1, B card %2: only in A").arg(h.aStart + i + 1).arg(h.bStart + paired + 1));
        }
        for (qint64 i = paired; i < h.bLen; ++i) {
            ++onlyB;
            add(QStringLiteral("A card %1, B card %2: only in B").arg(h.aStart + paired + 1).arg(h.bStart + i + 1));
        }
    }
    if (total > maxLines) lines << QStringLiteral("... and %1 more differing cards").arg(total - maxLines);
    lines << QStringLiteral("different: %1 cards with other holes, %2 only in A, %3 only in B")
                 .arg(changed)
                 .arg(onlyA)
                 .arg(onlyB);
    return lines;
}

DeckMerge mergeDecks(const QList<QByteArray>& reads) {
    DeckMerge m;
    const tvcore::MergeResult r = tvcore::mergeRecords(reads, kCardBytes, 2);
    m.deck = r.merged;
    m.disagreements = r.disagreements;
    m.noMajority = r.noMajority;
    return m;
}

} // namespace card
