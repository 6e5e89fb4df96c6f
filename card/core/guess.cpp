/*
 * Ranks candidate code tables for a deck and words the verdict. guessDeckTables loads each table
 * file, counts how many of the deck's punched columns its patterns cover, decodes the first card
 * under it, and sorts the results. describeDeckGuess turns that ranking into report lines. When
 * several tables cover equally many columns, it decodes the whole deck under each and lists the
 * hole patterns in which their files differ. The helpers reload the table files themselves instead
 * of using data from the ranking.
 */
#include "guess.h"

#include "card_code.h"
#include "console_core.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace card {

QList<DeckTableGuess> guessDeckTables(const QByteArray& deck, const QStringList& tableFiles) {
    QList<DeckTableGuess> out;
    const qsizetype cards = deck.size() / kCardBytes;
    for (const QString& file : tableFiles) {
        DeckTableGuess g;
        g.file = file;
        TableFile table;
        QString why;
        // A table that fails to load stays in the list, marked refused with the reason, so the
        // report can show it.
        if (!readTableFile(file, &table, &why)) {
            g.refused = true;
            g.why = why;
            g.name = QFileInfo(file).fileName();
            out << g;
            continue;
        }
        g.name = table.displayName.isEmpty() ? QFileInfo(file).fileName() : table.displayName;
        // Distinct pattern values the table names; an entry repeated for one pattern counts once
        // in tableSize.
        QSet<quint64> defined;
        for (const auto& entry : table.entries)
            defined.insert(patternValue(entry.first));
        g.tableSize = defined.size();
        for (qsizetype i = 0; i < cards; ++i) {
            const Card c = cardFromBytes(deck, i * kCardBytes);
            for (const quint16 w : c) {
                const quint16 pattern = w & kPatternMask;
                // Blank columns are neither punched nor defined, so they never affect share.
                if (pattern == 0) continue;
                ++g.punched;
                if (defined.contains(pattern)) ++g.defined;
            }
        }
        if (cards > 0) {
            ConsoleCore core;
            // A fresh core per table decodes only the first card. Trailing blanks and line ends
            // are chopped below.
            core.tableCodage(table);
            QString first = core.encode(cardFromBytes(deck, 0));
            while (first.endsWith(QLatin1Char('\n')) || first.endsWith(QLatin1Char(' ')))
                first.chop(1);
            g.firstCard = first;
        }
        out << g;
    }
    // Loaded tables come first, then higher share, then the smaller table; stable_sort keeps the
    // tableFiles order among exact ties. For example, two tables with share 1.0 and sizes 64 and
    // 4096 put the 64-pattern one first.
    std::stable_sort(out.begin(), out.end(), [](const DeckTableGuess& a, const DeckTableGuess& b) {
        if (a.refused != b.refused) return !a.refused;
        if (a.share() != b.share()) return a.share() > b.share();
        return a.tableSize < b.tableSize;
    });
    return out;
}

namespace {

// A hole pattern as a keypunch operator names it: its rows, zones first (12-3-8).
QString rowsText(quint16 pattern) {
    // The two arrays are parallel: bit 11 is row 12, bit 10 is row 11, and bits 0–9 are rows 0–9.
    // Bits 11, 3 and 8 give "12-3-8"; no bits give "blank".
    static const int rows[12] = {12, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    static const int bits[12] = {11, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    QStringList parts;
    for (int i = 0; i < 12; ++i)
        if (pattern & (1u << bits[i])) parts << QString::number(rows[i]);
    return parts.isEmpty() ? QStringLiteral("blank") : parts.join(QLatin1Char('-'));
}

// Pattern to text of a table file (the last entry of a pattern wins, as loading does).
QHash<quint16, QString> patternTexts(const QString& file) {
    QHash<quint16, QString> out;
    TableFile table;
    QString why;
    if (!readTableFile(file, &table, &why)) return out;
    for (const auto& entry : table.entries) {
        const quint64 v = patternValue(entry.first);
        // Values above kPatternMask cannot occur in a deck and are skipped. insert replaces, so a
        // later entry for the same pattern wins.
        if (v <= kPatternMask) out.insert(quint16(v), entry.second);
    }
    return out;
}

QString deckText(const QByteArray& deck, const QString& file) {
    ConsoleCore core;
    // A table that does not load yields an empty text.
    if (!core.tableCodage(file)) return QString();
    QString text;
    // Only whole cards are decoded; a trailing partial card is ignored.
    for (qsizetype at = 0; at + kCardBytes <= deck.size(); at += kCardBytes)
        core.encodeInto(text, cardFromBytes(deck, at));
    return text;
}

} // namespace

QStringList describeDeckGuess(const QByteArray& deck, const QList<DeckTableGuess>& ranked) {
    QStringList lines;
    qsizetype width = 0;
    // The widest name sets one column width, and the negative field width below left-aligns names
    // to it.
    for (const DeckTableGuess& g : ranked)
        width = qMax(width, g.name.size());
    for (const DeckTableGuess& g : ranked) {
        // Refused tables show dashes instead of a share. A share of 0.987 prints as " 98.7",
        // padded to five characters so the columns line up.
        if (g.refused)
            lines << QStringLiteral("   --  %1  refused: %2").arg(g.name, g.why);
        else
            lines << QStringLiteral("%1 %  %2  %3")
                         .arg(100.0 * g.share(), 5, 'f', 1)
                         .arg(g.name, -int(width))
                         .arg(g.firstCard);
    }
    lines << QStringLiteral("%1 cards").arg(deck.size() / kCardBytes);
    // No verdict if the first entry is refused: refused tables sort last, so then every table was
    // refused.
    if (ranked.isEmpty() || ranked.first().refused) return lines;
    const DeckTableGuess& best = ranked.first();
    QList<const DeckTableGuess*> tied;
    for (qsizetype i = 1; i < ranked.size(); ++i)
        if (!ranked[i].refused && ranked[i].defined == best.defined) tied << &ranked[i];
    if (tied.isEmpty()) {
        lines << QStringLiteral("most plausible table: %1").arg(best.name);
        return lines;
    }
    QStringList names{best.name};
    // The whole deck is decoded only for ties, to tell whether the tied tables read it
    // identically.
    const QString bestText = deckText(deck, best.file);
    bool same = true;
    for (const DeckTableGuess* g : std::as_const(tied)) {
        names << g->name;
        if (deckText(deck, g->file) != bestText) same = false;
    }
    lines << QStringLiteral(
                 "tie: %1 define the same %2 of the deck's punched columns%3; this deck cannot tell "
                 "them apart")
                 .arg(names.join(QStringLiteral(", ")))
                 .arg(best.defined)
                 .arg(same ? QStringLiteral(" and read it to the same text") : QString());
    // What would: the patterns each pair reads differently.
    const QHash<quint16, QString> bestTexts = patternTexts(best.file);
    for (const DeckTableGuess* g : std::as_const(tied)) {
        const QHash<quint16, QString> other = patternTexts(g->file);
        QList<quint16> patterns;
        // Differences both ways: first the patterns best reads that the other reads differently or
        // not at all, then the patterns only the other reads.
        for (auto it = bestTexts.constBegin(); it != bestTexts.constEnd(); ++it)
            if (!other.contains(it.key()) || other.value(it.key()) != it.value()) patterns << it.key();
        for (auto it = other.constBegin(); it != other.constEnd(); ++it)
            if (!bestTexts.contains(it.key())) patterns << it.key();
        std::sort(patterns.begin(), patterns.end());
        // Holes both tables read, but differently, say the most; then holes only one of them reads.
        std::stable_partition(patterns.begin(), patterns.end(),
                              [&](quint16 p) { return bestTexts.contains(p) && other.contains(p); });
        QStringList examples;
        for (const quint16 p : std::as_const(patterns)) {
            // At most six examples are spelled out; the rest are only counted.
            if (examples.size() == 6) break;
            examples << QStringLiteral("%1 (%2 / %3)")
                            .arg(rowsText(p), bestTexts.value(p, QStringLiteral("none")),
                                 other.value(p, QStringLiteral("none")));
        }
        // No differing pattern: both table files name the same patterns with the same texts.
        if (examples.isEmpty()) {
            lines << QStringLiteral("%1 and %2 define the same patterns alike").arg(best.name, g->name);
            continue;
        }
        lines
            << QStringLiteral("what would tell %1 from %2: columns punched %3%4")
                   .arg(best.name, g->name, examples.join(QStringLiteral(", ")),
                        patterns.size() > examples.size()
                            ? QStringLiteral(" and %1 more pattern(s)").arg(patterns.size() - examples.size())
                            : QString());
    }
    return lines;
}

} // namespace card
