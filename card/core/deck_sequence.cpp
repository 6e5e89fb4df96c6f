#include "deck_sequence.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace card {

namespace {

QString fieldName(SeqField f) {
    return f.first == f.last ? QStringLiteral("column %1").arg(f.first)
                             : QStringLiteral("columns %1-%2").arg(f.first).arg(f.last);
}

void addProblem(SequenceReport& r, qint64 card, const QString& what) {
    ++r.problemCount;
    r.problems.append({card, what});
}

} // namespace

bool parseSeqField(const QString& text, SeqField* field) {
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
    qsizetype end = qMin<qsizetype>(field.last, printed.size());
    const qsizetype begin = field.first - 1;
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

bool holdsSequence(const QStringList& printed, SeqField field) {
    qint64 numbered = 0;
    quint64 n = 0;
    for (const QString& p : printed)
        if (sequenceNumber(p, field, &n)) ++numbered;
    return numbered * 2 > printed.size();
}

SequenceReport checkSequence(const QStringList& printed, SeqField field) {
    SequenceReport r;
    r.field = field;
    r.cards = printed.size();
    QList<qint64> cards;    // indices of the numbered cards met for the first time
    QList<quint64> numbers; // their numbers
    QHash<quint64, qint64> firstCard;
    QList<qint64> unnumbered;
    QList<QPair<qint64, qint64>> repeats; // card, card it repeats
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
    r.found = r.numbered * 2 > r.cards;
    if (!r.found) return r;

    // The longest run of cards already in order: the others are the cards out of place.
    const qsizetype m = numbers.size();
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
    QMap<quint64, qint64> steps;
    for (qsizetype i = 1; i < sorted.size(); ++i)
        ++steps[sorted[i] - sorted[i - 1]];
    qint64 best = 0;
    for (auto it = steps.constBegin(); it != steps.constEnd(); ++it)
        if (it.value() > best) {
            best = it.value();
            r.step = it.key();
        }

    struct Item {
        qint64 card;
        QString what;
    };
    QList<Item> items;
    const QString where = fieldName(field);
    for (qsizetype i = 0; i < m; ++i)
        if (!inRun[i]) {
            ++r.outOfOrder;
            items.append({cards[i], QStringLiteral("number %1 is out of order").arg(numbers[i])});
        }
    for (const auto& [card, first] : std::as_const(repeats)) {
        ++r.repeated;
        quint64 n = 0;
        sequenceNumber(printed[card], field, &n);
        items.append({card, QStringLiteral("number %1 repeats card %2").arg(n).arg(first + 1)});
    }
    if (r.step > 0)
        for (qsizetype i = 1; i < sorted.size(); ++i) {
            const quint64 gap = sorted[i] - sorted[i - 1];
            if (gap <= r.step) continue;
            const quint64 missing = qMax<quint64>(gap / r.step - (gap % r.step == 0 ? 1 : 0), 1);
            // Cards read between the two that lost their numbers account for the gap.
            const qint64 a = firstCard.value(sorted[i - 1]), b = firstCard.value(sorted[i]);
            if (b > a + 1 && quint64(b - a - 1) >= missing) {
                bool allUnnumbered = true;
                quint64 n = 0;
                for (qint64 k = a + 1; k < b && allUnnumbered; ++k)
                    allUnnumbered = !sequenceNumber(printed[k], field, &n);
                if (allUnnumbered) continue;
            }
            ++r.gaps;
            items.append({firstCard.value(sorted[i]),
                          QStringLiteral("number %1 follows %2: a gap of %3 where the deck steps by %4 (%5 "
                                         "card(s) possibly missing)")
                              .arg(sorted[i])
                              .arg(sorted[i - 1])
                              .arg(gap)
                              .arg(r.step)
                              .arg(missing)});
        }
    for (const qint64 card : std::as_const(unnumbered)) {
        ++r.unnumbered;
        items.append({card, QStringLiteral("no number in %1").arg(where)});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.card < b.card; });
    for (const Item& it : std::as_const(items)) {
        if (r.problems.size() >= kMaxSeqProblems) {
            ++r.problemCount;
            continue;
        }
        addProblem(r, it.card + 1, it.what);
    }
    return r;
}

QList<qsizetype> sequenceOrder(const QStringList& printed, SeqField field) {
    // Groups: a numbered card and the unnumbered cards read after it.
    struct Group {
        quint64 number = 0;
        bool numbered = false;
        QList<qsizetype> cards;
    };
    QList<Group> groups;
    for (qsizetype i = 0; i < printed.size(); ++i) {
        quint64 n = 0;
        if (sequenceNumber(printed[i], field, &n) || groups.isEmpty()) {
            Group g;
            g.numbered = sequenceNumber(printed[i], field, &n);
            g.number = g.numbered ? n : 0;
            groups << g;
        }
        groups.last().cards << i;
    }
    // Cards before the first numbered one stay in front.
    const bool leading = !groups.isEmpty() && !groups.first().numbered;
    std::stable_sort(groups.begin() + (leading ? 1 : 0), groups.end(),
                     [](const Group& a, const Group& b) { return a.number < b.number; });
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
    lines << QStringLiteral("sequence field: %1; %2 card(s), %3 numbered, from %4 to %5, step %6")
                 .arg(where)
                 .arg(r.cards)
                 .arg(r.numbered)
                 .arg(r.lowest)
                 .arg(r.highest)
                 .arg(r.step);
    int shown = 0;
    for (const SeqProblem& p : r.problems) {
        if (shown == maxProblems) break;
        lines << QStringLiteral("card %1: %2").arg(p.card).arg(p.what);
        ++shown;
    }
    if (r.problemCount > shown)
        lines << QStringLiteral("... and %1 more problem(s)").arg(r.problemCount - shown);
    if (r.inOrder())
        lines << QStringLiteral("in order: %1 card(s) by %2").arg(r.cards).arg(where);
    else
        lines << QStringLiteral("not in order: %1 out of order, %2 repeated, %3 gap(s), %4 without a number")
                     .arg(r.outOfOrder)
                     .arg(r.repeated)
                     .arg(r.gaps)
                     .arg(r.unnumbered);
    return lines;
}

} // namespace card
