#include "guess.h"

#include "card_code.h"
#include "console_core.h"

#include <QFileInfo>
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
        if (!readTableFile(file, &table, &why)) {
            g.refused = true;
            g.why = why;
            g.name = QFileInfo(file).fileName();
            out << g;
            continue;
        }
        g.name = table.displayName.isEmpty() ? QFileInfo(file).fileName() : table.displayName;
        QSet<quint64> defined;
        for (const auto& entry : table.entries)
            defined.insert(patternValue(entry.first));
        g.tableSize = defined.size();
        for (qsizetype i = 0; i < cards; ++i) {
            const Card c = cardFromBytes(deck, i * kCardBytes);
            for (const quint16 w : c) {
                const quint16 pattern = w & kPatternMask;
                if (pattern == 0) continue;
                ++g.punched;
                if (defined.contains(pattern)) ++g.defined;
            }
        }
        if (cards > 0) {
            ConsoleCore core;
            core.tableCodage(table);
            QString first = core.encode(cardFromBytes(deck, 0));
            while (first.endsWith(QLatin1Char('\n')) || first.endsWith(QLatin1Char(' ')))
                first.chop(1);
            g.firstCard = first;
        }
        out << g;
    }
    std::stable_sort(out.begin(), out.end(), [](const DeckTableGuess& a, const DeckTableGuess& b) {
        if (a.refused != b.refused) return !a.refused;
        if (a.share() != b.share()) return a.share() > b.share();
        return a.tableSize < b.tableSize;
    });
    return out;
}

} // namespace card
