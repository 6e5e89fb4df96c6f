/*
 * Reads sequence numbers from the printed text of cards and uses them to check and to restore a
 * deck's order. sequenceNumber is the one reader of the field. deckLetters takes the text before
 * the number, and decksOf groups cards into decks by it. checkSequence checks each deck through
 * checkOne, which collects problems as Items carrying file-wide card indices; storeProblems then
 * sorts them, caps them and numbers them from 1. sequenceOrder builds the restoring order from the
 * same field reads, and describeSequence turns a SequenceReport into text lines.
 */
#include "deck_sequence.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace card {

namespace {

QString fieldName(SeqField f) {
    return f.first == f.last ? QStringLiteral("column %1").arg(f.first)
                             : QStringLiteral("columns %1-%2").arg(f.first).arg(f.last);
}

// problemCount rises with every stored problem, and storeProblems counts the overflow itself, so
// it ends equal to all problems found.
void addProblem(SequenceReport& r, qint64 card, const QString& what) {
    ++r.problemCount;
    r.problems.append({card, what});
}

} // namespace

bool parseSeqField(const QString& text, SeqField* field) {
    // One or two digits per end, with blanks allowed around them and the dash. "073" fails the
    // pattern, and "0", "81" and "80-73" fail the range check. field is left untouched on any
    // failure.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})\\s*(?:-\\s*(\\d{1,2})\\s*)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return false;
    const int first = m.captured(1).toInt();
    const int last = m.captured(2).isEmpty() ? first : m.captured(2).toInt();
    if (first < 1 || last > 80 || first > last) return false;
    *field = {first, last};
    return true;
}

bool sequenceNumber(const QString& printed, SeqField field, quint64* number) {
    // Columns from 1 become indices first - 1 to last - 1. A line shorter than the field is read
    // to its end, and a line ending before the field gives false, since end never passes begin.
    qsizetype end = qMin<qsizetype>(field.last, printed.size());
    const qsizetype begin = field.first - 1;
    // Blanks after the digits are skipped, then the run of ASCII digits before them is the number.
    // "LAP00010" gives 10, "00 10" gives only 10, and "0010A" gives false.
    while (end > begin && printed[end - 1] == QLatin1Char(' '))
        --end;
    qsizetype start = end;
    while (start > begin && printed[start - 1] >= QLatin1Char('0') && printed[start - 1] <= QLatin1Char('9'))
        --start;
    if (start == end) return false;
    // Eighteen digits at most fit; a wider field keeps its last eighteen.
    start = qMax(start, end - 18);
    quint64 v = 0;
    for (qsizetype i = start; i < end; ++i)
        v = v * 10 + quint64(printed[i].unicode() - '0');
    *number = v;
    return true;
}

// More than half: 3 numbered of 5 passes, 2 of 4 does not, and an empty list never does.
bool holdsSequence(const QStringList& printed, SeqField field) {
    qint64 numbered = 0;
    quint64 n = 0;
    for (const QString& p : printed)
        if (sequenceNumber(p, field, &n)) ++numbered;
    return numbered * 2 > printed.size();
}

namespace {

struct Item {
    // Converted to the one-based card number only in storeProblems.
    qint64 card; // from 0, in the whole file
    QString what;
};

// One deck's check: printed holds its cards only, where[k] is card k's place in the whole file; the
// problems are appended to items with the file's card numbers.
SequenceReport checkOne(const QStringList& printed, SeqField field, const QList<qsizetype>& where,
                        QList<Item>& items, const QString& prefix) {
    SequenceReport r;
    r.field = field;
    r.cards = printed.size();
    QList<qint64> cards;    // indices of the numbered cards met for the first time
    QList<quint64> numbers; // their numbers
    QHash<quint64, qint64> firstCard;
    QList<qint64> unnumbered;
    QList<QPair<qint64, qint64>> repeats; // card, card it repeats
    // A number met again counts as numbered but stays out of cards and numbers. The run and the
    // step below therefore see each number once, at its first card.
    for (qsizetype i = 0; i < printed.size(); ++i) {
        quint64 n = 0;
        if (!sequenceNumber(printed[i], field, &n)) {
            unnumbered << i;
            continue;
        }
        ++r.numbered;
        if (const auto it = firstCard.constFind(n); it != firstCard.constEnd()) {
            repeats.append({i, it.value()});
            continue;
        }
        firstCard.insert(n, i);
        cards << i;
        numbers << n;
    }
    // When the field is not found, the report keeps only its counts and nothing is added to items.
    r.found = r.numbered * 2 > r.cards;
    if (!r.found) return r;

    // The longest run of cards already in order: the others are the cards out of place.
    const qsizetype m = numbers.size();
    // Patience sorting: tails[len - 1] indexes the card ending the best strictly rising run of
    // length len so far, and parent links each card to the card before it in its run. Numbers 10,
    // 30, 20, 40 leave tails [0, 2, 3]. The walk back from 3 through 2 and 0 keeps 10, 20 and 40,
    // so only 30 is out of order.
    QList<qsizetype> tails, parent(m, -1);
    for (qsizetype i = 0; i < m; ++i) {
        const auto pos = std::lower_bound(tails.begin(), tails.end(), numbers[i],
                                          [&](qsizetype t, quint64 v) { return numbers[t] < v; }) -
                         tails.begin();
        if (pos > 0) parent[i] = tails[pos - 1];
        if (pos == tails.size())
            tails << i;
        else
            tails[pos] = i;
    }
    std::vector<bool> inRun(size_t(m), false);
    for (qsizetype k = tails.isEmpty() ? -1 : tails.last(); k >= 0; k = parent[k])
        inRun[k] = true;

    // The usual step: the commonest difference between neighbouring numbers once sorted.
    QList<quint64> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.isEmpty()) {
        r.lowest = sorted.first();
        r.highest = sorted.last();
    }
    // QMap visits gaps in ascending order, and only a strictly larger count replaces the best, so
    // a tie goes to the smaller gap. Numbers 10, 20, 30, 50 have gaps 10, 10, 20 and step 10. A
    // single distinct number leaves step 0, which skips the gap check.
    QMap<quint64, qint64> steps;
    for (qsizetype i = 1; i < sorted.size(); ++i)
        ++steps[sorted[i] - sorted[i - 1]];
    qint64 best = 0;
    for (auto it = steps.constBegin(); it != steps.constEnd(); ++it)
        if (it.value() > best) {
            best = it.value();
            r.step = it.key();
        }

    const QString fieldText = fieldName(field);
    for (qsizetype i = 0; i < m; ++i)
        if (!inRun[i]) {
            ++r.outOfOrder;
            items.append(
                {where[cards[i]], prefix + QStringLiteral("number %1 is out of order").arg(numbers[i])});
        }
    for (const auto& [card, first] : std::as_const(repeats)) {
        ++r.repeated;
        quint64 n = 0;
        // The number is read again because repeats holds only card indices. The message names the
        // earlier card by its one-based place in the file.
        sequenceNumber(printed[card], field, &n);
        items.append(
            {where[card], prefix + QStringLiteral("number %1 repeats card %2").arg(n).arg(where[first] + 1)});
    }
    if (r.step > 0)
        for (qsizetype i = 1; i < sorted.size(); ++i) {
            const quint64 gap = sorted[i] - sorted[i - 1];
            if (gap <= r.step) continue;
            // Numbers the gap could hold at the usual step. At step 10, gap 30 (10 then 40) gives
            // 2, gap 25 gives 2, and gap 15 gives 1.
            const quint64 missing = qMax<quint64>(gap / r.step - (gap % r.step == 0 ? 1 : 0), 1);
            // Cards read between the two that lost their numbers account for the gap.
            const qint64 a = firstCard.value(sorted[i - 1]), b = firstCard.value(sorted[i]);
            // The gap is excused only when the later number's card was read after the earlier
            // one's, with at least missing cards between them, all without a number. So 10, two
            // unnumbered cards, 40 at step 10 is not reported.
            if (b > a + 1 && quint64(b - a - 1) >= missing) {
                bool allUnnumbered = true;
                quint64 n = 0;
                for (qint64 k = a + 1; k < b && allUnnumbered; ++k)
                    allUnnumbered = !sequenceNumber(printed[k], field, &n);
                if (allUnnumbered) continue;
            }
            ++r.gaps;
            items.append(
                {where[firstCard.value(sorted[i])],
                 prefix + QStringLiteral("number %1 follows %2: a gap of %3 where the deck steps by %4 (%5 "
                                         "card(s) possibly missing)")
                              .arg(sorted[i])
                              .arg(sorted[i - 1])
                              .arg(gap)
                              .arg(r.step)
                              .arg(missing)});
        }
    for (const qint64 card : std::as_const(unnumbered)) {
        ++r.unnumbered;
        items.append({where[card], prefix + QStringLiteral("no number in %1").arg(fieldText)});
    }
    return r;
}

// The stable sort keeps the append order for problems on the same card. Items past kMaxSeqProblems
// are counted but not stored.
void storeProblems(SequenceReport& r, QList<Item>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.card < b.card; });
    for (const Item& it : std::as_const(items)) {
        if (r.problems.size() >= kMaxSeqProblems) {
            ++r.problemCount;
            continue;
        }
        addProblem(r, it.card + 1, it.what);
    }
}

QString deckName(const QString& letters) {
    return letters.isEmpty() ? QStringLiteral("without letters") : letters;
}

} // namespace

// Requires a number, then drops the trailing blanks and digits that sequenceNumber read and keeps
// the rest of the field without its blanks. "AB C0010" gives "ABC", and any character other than a
// blank stays.
QString deckLetters(const QString& printed, SeqField field) {
    quint64 n = 0;
    if (!sequenceNumber(printed, field, &n)) return QString();
    qsizetype end = qMin<qsizetype>(field.last, printed.size());
    const qsizetype begin = field.first - 1;
    while (end > begin && printed[end - 1] == QLatin1Char(' '))
        --end;
    while (end > begin && printed[end - 1] >= QLatin1Char('0') && printed[end - 1] <= QLatin1Char('9'))
        --end;
    QString letters = printed.mid(begin, end - begin);
    letters.remove(QLatin1Char(' '));
    return letters;
}

// index maps letters to a position in decks, so decks come in the order of their first numbered
// card. Cards before the first numbered card wait in leading and join that card's deck ahead of
// it. Every later unnumbered card joins the deck of the last numbered one. With no numbered card,
// or an empty list, one deck with empty letters holds every card.
QList<DeckOfCards> decksOf(const QStringList& printed, SeqField field) {
    QList<DeckOfCards> decks;
    QHash<QString, qsizetype> index;
    qsizetype current = -1;
    QList<qsizetype> leading; // cards before the first numbered one
    for (qsizetype i = 0; i < printed.size(); ++i) {
        quint64 n = 0;
        if (sequenceNumber(printed[i], field, &n)) {
            const QString letters = deckLetters(printed[i], field);
            auto it = index.constFind(letters);
            if (it == index.constEnd()) {
                it = index.insert(letters, decks.size());
                decks.append({letters, {}});
            }
            current = it.value();
            if (!leading.isEmpty()) {
                decks[current].cards << leading;
                leading.clear();
            }
        }
        if (current < 0)
            leading << i;
        else
            decks[current].cards << i;
    }
    if (decks.isEmpty()) decks.append({QString(), leading});
    return decks;
}

SequenceReport checkSequence(const QStringList& printed, SeqField field) {
    const QList<DeckOfCards> decks = decksOf(printed, field);
    QList<Item> items;
    // One deck, including the case with no numbered card, is checked in place: each card's file
    // index is its own index and messages get no prefix.
    if (decks.size() <= 1) {
        QList<qsizetype> where(printed.size());
        for (qsizetype i = 0; i < where.size(); ++i)
            where[i] = i;
        SequenceReport r = checkOne(printed, field, where, items, QString());
        storeProblems(r, items);
        return r;
    }
    SequenceReport r;
    r.field = field;
    r.cards = printed.size();
    for (const DeckOfCards& d : decks) {
        QStringList sub;
        sub.reserve(d.cards.size());
        for (const qsizetype i : d.cards)
            sub << printed[i];
        const SequenceReport one =
            checkOne(sub, field, d.cards, items, QStringLiteral("deck %1: ").arg(deckName(d.letters)));
        // Only counts are summed here. lowest, highest and step stay 0 at this level and are
        // reported per deck.
        r.numbered += one.numbered;
        r.outOfOrder += one.outOfOrder;
        r.repeated += one.repeated;
        r.gaps += one.gaps;
        r.unnumbered += one.unnumbered;
        r.decks.append({d.letters, one.cards, one.numbered, one.lowest, one.highest, one.step, one.outOfOrder,
                        one.repeated, one.gaps, one.unnumbered});
    }
    // found is judged over the whole file. When it fails, a fresh report replaces this one and
    // drops the per-deck results and every collected item.
    r.found = r.numbered * 2 > r.cards;
    if (!r.found) {
        SequenceReport none;
        none.field = field;
        none.cards = r.cards;
        none.numbered = r.numbered;
        return none;
    }
    // The deck of every card, and the cards that come back to a deck once another deck's cards began.
    QList<qsizetype> deckOf(printed.size(), 0);
    for (qsizetype d = 0; d < decks.size(); ++d)
        for (const qsizetype i : decks[d].cards)
            deckOf[i] = d;
    QSet<qsizetype> left; // decks whose run has ended
    // A deck enters left when reading moves off it, and moving onto a deck already in left is a
    // mixed problem at that card. Decks A A B A give one, at index 3 (card 4), while B's start at
    // index 2 gives none.
    for (qsizetype i = 1; i < printed.size(); ++i) {
        if (deckOf[i] == deckOf[i - 1]) continue;
        left.insert(deckOf[i - 1]);
        if (!left.contains(deckOf[i])) continue;
        ++r.mixed;
        items.append(
            {i, QStringLiteral("a card of deck %1 after deck %2's: the decks are mixed")
                    .arg(deckName(decks[deckOf[i]].letters), deckName(decks[deckOf[i - 1]].letters))});
    }
    storeProblems(r, items);
    return r;
}

QList<qsizetype> sequenceOrder(const QStringList& printed, SeqField field) {
    // Groups: a numbered card and the unnumbered cards read after it.
    struct Group {
        qsizetype deck = 0; // in the order each deck's first card came
        quint64 number = 0;
        bool numbered = false;
        QList<qsizetype> cards;
    };
    QHash<QString, qsizetype> decks;
    QList<Group> groups;
    for (qsizetype i = 0; i < printed.size(); ++i) {
        quint64 n = 0;
        // A numbered card opens a new group, and the first card opens one even without a number.
        // Every other unnumbered card joins the last group.
        if (sequenceNumber(printed[i], field, &n) || groups.isEmpty()) {
            Group g;
            g.numbered = sequenceNumber(printed[i], field, &n);
            g.number = g.numbered ? n : 0;
            if (g.numbered) {
                const QString letters = deckLetters(printed[i], field);
                // value falls back to decks.size(), so new letters take the next index and known
                // letters keep theirs.
                g.deck = decks.value(letters, decks.size());
                decks.insert(letters, g.deck);
            }
            groups << g;
        }
        groups.last().cards << i;
    }
    // Cards before the first numbered one stay in front.
    const bool leading = !groups.isEmpty() && !groups.first().numbered;
    // Stable, so groups with the same deck and number keep the order read. A20, an unnumbered
    // card, A10 gives groups {0, 1} and {2}, and the order 2, 0, 1.
    std::stable_sort(groups.begin() + (leading ? 1 : 0), groups.end(), [](const Group& a, const Group& b) {
        return a.deck != b.deck ? a.deck < b.deck : a.number < b.number;
    });
    QList<qsizetype> order;
    order.reserve(printed.size());
    for (const Group& g : std::as_const(groups))
        order << g.cards;
    return order;
}

QStringList describeSequence(const SequenceReport& r, int maxProblems) {
    QStringList lines;
    const QString where = fieldName(r.field);
    if (!r.found) {
        lines << QStringLiteral("no sequence field: %1 of %2 card(s) hold a number at the end of %3")
                     .arg(r.numbered)
                     .arg(r.cards)
                     .arg(where);
        return lines;
    }
    // r.decks is filled only when several decks were told apart. Otherwise the summary uses the
    // report's own lowest, highest and step.
    if (r.decks.isEmpty())
        lines << QStringLiteral("sequence field: %1; %2 card(s), %3 numbered, from %4 to %5, step %6")
                     .arg(where)
                     .arg(r.cards)
                     .arg(r.numbered)
                     .arg(r.lowest)
                     .arg(r.highest)
                     .arg(r.step);
    else {
        lines << QStringLiteral("sequence field: %1; %2 card(s), %3 numbered, %4 decks told apart by the "
                                "field's letters")
                     .arg(where)
                     .arg(r.cards)
                     .arg(r.numbered)
                     .arg(r.decks.size());
        for (const DeckSequence& d : r.decks)
            lines << QStringLiteral("deck %1: %2 card(s), %3 numbered, from %4 to %5, step %6; %7 out of "
                                    "order, %8 repeated, %9 gap(s), %10 without a number")
                         .arg(deckName(d.letters))
                         .arg(d.cards)
                         .arg(d.numbered)
                         .arg(d.lowest)
                         .arg(d.highest)
                         .arg(d.step)
                         .arg(d.outOfOrder)
                         .arg(d.repeated)
                         .arg(d.gaps)
                         .arg(d.unnumbered);
    }
    int shown = 0;
    // Only stored problems can be listed, and there are at most kMaxSeqProblems of them. A
    // maxProblems of 0 lists none, and a negative value never equals shown, so every stored
    // problem is listed.
    for (const SeqProblem& p : r.problems) {
        if (shown == maxProblems) break;
        lines << QStringLiteral("card %1: %2").arg(p.card).arg(p.what);
        ++shown;
    }
    // problemCount includes problems never stored, so this count covers those too.
    if (r.problemCount > shown)
        lines << QStringLiteral("... and %1 more problem(s)").arg(r.problemCount - shown);
    QStringList names;
    for (const DeckSequence& d : r.decks)
        names << deckName(d.letters);
    const QString decks =
        names.isEmpty()
            ? QString()
            : QStringLiteral(", %1 decks (%2)").arg(names.size()).arg(names.join(QStringLiteral(", ")));
    // inOrder needs found and a problemCount of 0, so a single unnumbered card or mixed deck gives
    // the not-in-order line.
    if (r.inOrder())
        lines << QStringLiteral("in order: %1 card(s) by %2%3").arg(r.cards).arg(where, decks);
    else
        lines << QStringLiteral(
                     "not in order: %1%2 out of order, %3 repeated, %4 gap(s), %5 without a number")
                     .arg(r.mixed > 0 ? QStringLiteral("decks %1 mixed (%2 card(s) back to a deck after "
                                                       "another's); ")
                                            .arg(names.join(QStringLiteral(", ")))
                                            .arg(r.mixed)
                                      : QString())
                     .arg(r.outOfOrder)
                     .arg(r.repeated)
                     .arg(r.gaps)
                     .arg(r.unnumbered);
    return lines;
}

} // namespace card
