#include "guess.h"

#include "console_core.h"
#include "tape_format.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>

namespace tape {

namespace {

// Letter frequencies of running English and French text, averaged (per mille, a to z).
constexpr std::array<double, 26> kLetters = {76, 11, 30, 39, 150, 16, 16, 40, 72, 3,  4, 50, 27,
                                             70, 65, 23, 5,  65,  72, 80, 45, 11, 10, 3, 12, 2};

// A run of at least this many frames of one code counts as a leader.
constexpr qint64 kLeaderRun = 8;

double clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

QString visibleSample(const QString& text) {
    QString s;
    for (const QChar c : text) {
        if (s.size() >= 60) break;
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            s += QChar(0x21B5); // downwards arrow with corner leftwards
        else if (!c.isPrint() || c == QChar(0xFFFD))
            s += QChar(0x00B7); // middle dot
        else
            s += c;
    }
    return s;
}

} // namespace

TableGuess scoreText(const QString& text, qint64 frames) {
    TableGuess g;
    qint64 printable = 0, spaces = 0, inked = 0;
    std::array<qint64, 26> letters{};
    qint64 letterCount = 0;
    for (const QChar c : text) {
        const bool lineEnd = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        if (lineEnd || c == QLatin1Char('\t') || (c.isPrint() && c != QChar(0xFFFD))) ++printable;
        if (c == QLatin1Char(' '))
            ++spaces;
        else if (!lineEnd && c.isPrint())
            ++inked;
        const QChar base = c.decompositionTag() == QChar::NoDecomposition || c.decomposition().isEmpty()
                               ? c.toCaseFolded()
                               : c.decomposition().at(0).toCaseFolded();
        if (base >= QLatin1Char('a') && base <= QLatin1Char('z')) {
            ++letters[size_t(base.unicode() - 'a')];
            ++letterCount;
        }
    }
    // Per frame when the frames are known: codes that decode to nothing (controls a table leaves out) count
    // against the table as much as codes that decode to something unprintable.
    const qint64 units = qMax<qint64>(text.size(), frames);
    g.printable = units == 0 ? 0 : double(printable) / double(units);

    // Layout: lines of a plausible length, and blanks as running text has them.
    qint64 inGoodLines = 0, lineLen = 0, total = 0;
    auto endLine = [&] {
        if (lineLen >= 1 && lineLen <= 160) inGoodLines += lineLen;
        total += lineLen;
        lineLen = 0;
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            endLine();
        else
            ++lineLen;
    }
    endLine();
    const double lines = total == 0 ? 0 : double(inGoodLines) / double(total);
    g.lines = lines;
    const double blankShare = spaces + inked == 0 ? 0 : double(spaces) / double(spaces + inked);
    const double blanks = blankShare < 0.05
                              ? blankShare / 0.05
                              : (blankShare > 0.35 ? clamp01(1 - (blankShare - 0.35) / 0.4) : 1.0);
    g.layout = (lines + blanks) / 2;

    // Language: letter frequencies, and words that can be said aloud.
    // Text in any language is mostly letters; a binary image decoded as text is mostly digits and signs.
    const double letterShare = inked == 0 ? 0 : double(letterCount) / double(inked);
    const double letterScore = clamp01(letterShare / 0.5);
    if (letterCount < 20) {
        g.language = 0.3 * letterScore;
    } else {
        double dot = 0, na = 0, nb = 0;
        for (size_t i = 0; i < 26; ++i) {
            dot += double(letters[i]) * kLetters[i];
            na += double(letters[i]) * double(letters[i]);
            nb += kLetters[i] * kLetters[i];
        }
        const double cosine = dot / std::sqrt(na * nb);
        qint64 words = 0, voiced = 0, len = 0;
        bool vowel = false;
        auto endWord = [&] {
            if (len >= 2) {
                ++words;
                if (vowel) ++voiced;
            }
            len = 0;
            vowel = false;
        };
        for (const QChar c : text) {
            const QChar f = c.toCaseFolded();
            if (c.isLetter()) {
                ++len;
                if (QStringLiteral("aeiouyàâäéèêëîïôöùûü").contains(f)) vowel = true;
            } else {
                endWord();
            }
        }
        endWord();
        const double voicedShare = words == 0 ? 0 : double(voiced) / double(words);
        g.language = letterScore * (clamp01((cosine - 0.7) / 0.2) + clamp01((voicedShare - 0.6) / 0.35)) / 2;
    }
    g.score = 100.0 * g.printable * (0.4 * g.layout + 0.6 * g.language);
    g.sample = visibleSample(text);
    return g;
}

TapeGuess guessTable(const QByteArray& frames, const QStringList& tableFiles) {
    TapeGuess r;
    qint64 from = 0, to = frames.size();
    while (from < to && frames[from] == 0)
        ++from;
    r.start.blank = from;
    while (to > from && frames[to - 1] == 0)
        --to;
    r.end.blank = frames.size() - to;
    // A punched leader inside the blank one: a run of one code (the 0x80 of many binary tapes).
    auto run = [&](qint64 at, int step) {
        qint64 n = 0;
        while (at + step * n >= from && at + step * n < to && frames[at + step * n] == frames[at])
            ++n;
        return n;
    };
    if (from < to) {
        if (const qint64 n = run(from, 1); n >= kLeaderRun) {
            r.start.punched = n;
            r.start.code = quint8(frames[from]);
            from += n;
        }
    }
    if (from < to) {
        if (const qint64 n = run(to - 1, -1); n >= kLeaderRun) {
            r.end.punched = n;
            r.end.code = quint8(frames[to - 1]);
            to -= n;
        }
    }
    const QByteArray body = frames.mid(from, to - from);
    r.bodyFrames = body.size();
    // A punched leader can be a shift code (a run of letters shifts on a five-unit tape): the body is
    // decoded after it, so that it starts in the state the leader set, and what the leader itself decodes
    // to is left out of the score.
    const QByteArray leader = frames.mid(r.start.blank, r.start.punched);

    qint64 even = 0, odd = 0, eighth = 0;
    for (const char f : body) {
        if (f == 0) continue; // blank tape inside says nothing about parity
        (__builtin_popcount(quint8(f)) % 2 == 0 ? even : odd) += 1;
        if (quint8(f) & 0x80) ++eighth;
    }
    const qint64 holes = even + odd;
    r.parity = holes > 0 && even * 100 >= holes * 98  ? QStringLiteral("even")
               : holes > 0 && odd * 100 >= holes * 98 ? QStringLiteral("odd")
                                                      : QStringLiteral("none");
    r.channel8Always = holes >= kLeaderRun && eighth == holes;
    // Channel 8 carries no code when parity or a constant marking accounts for it.
    const bool eighthExplained = r.parity != QLatin1String("none") || r.channel8Always;

    QList<size_t> textHashes;
    QList<CodeTable> loaded;
    for (const QString& file : tableFiles) {
        ConsoleCore core;
        TableGuess g;
        QString why;
        size_t hash = 0;
        if (!core.faitTable(file, &why)) {
            g.refused = true;
            g.why = why;
            g.name = QFileInfo(file).fileName();
        } else {
            const QString withLeader = plainText(core.nextCharForFile(leader + body));
            const QString text = withLeader.mid(plainText(core.nextCharForFile(leader)).size());
            hash = qHash(text);
            g = scoreText(text, body.size());
            g.name = core.nameCode().isEmpty() ? QFileInfo(file).fileName() : core.nameCode();
            // Holes beyond the table's channels are not on a tape of that code: random frames read
            // through a five-unit table would otherwise look like text.
            quint8 outside = quint8(~core.table().mask8());
            if (eighthExplained) outside &= 0x7F;
            qint64 beyond = 0;
            for (const char f : body)
                if (quint8(f) & outside) ++beyond;
            if (beyond > 0 && !body.isEmpty()) {
                const double keep = 1.0 - double(beyond) / double(body.size());
                g.printable *= keep;
                g.score *= keep;
            }
        }
        g.file = file;
        r.ranked << g;
        textHashes << hash;
        loaded << core.table();
    }
    // When parity accounts for channel 8, a 7-bit table that reads the tape as text says more than an
    // 8-bit one that reads the parity hole as part of the code.
    QList<int> order(r.ranked.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    bool sevenBitReads = false;
    for (int i = 0; i < r.ranked.size(); ++i)
        if (!r.ranked[i].refused && !(loaded[i].mask8() & 0x80) && r.ranked[i].score >= kTextScore)
            sevenBitReads = true;
    auto tier = [&](int i) { return eighthExplained && sevenBitReads && (loaded[i].mask8() & 0x80) ? 1 : 0; };
    // Such an 8-bit table reads the parity hole as part of the code: its score counts only the frames
    // without one, and never exceeds that of a 7-bit table that reads the tape, so that the rows stand in
    // the order of their scores with the 7-bit tables first.
    if (sevenBitReads) {
        double lowestReading = 100.0;
        for (int i = 0; i < r.ranked.size(); ++i)
            if (!r.ranked[i].refused && !(loaded[i].mask8() & 0x80) && r.ranked[i].score >= kTextScore)
                lowestReading = qMin(lowestReading, r.ranked[i].score);
        const double withoutEighth = holes > 0 ? 1.0 - double(eighth) / double(holes) : 1.0;
        for (int i = 0; i < r.ranked.size(); ++i)
            if (tier(i) == 1 && !r.ranked[i].refused)
                r.ranked[i].score = qMin(r.ranked[i].score * withoutEighth, lowestReading);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const TableGuess& x = r.ranked[a];
        const TableGuess& y = r.ranked[b];
        if (x.refused != y.refused) return !x.refused;
        if (x.score != y.score) return x.score > y.score;
        return tier(a) < tier(b);
    });
    QList<TableGuess> ranked;
    for (int i : order)
        ranked << r.ranked[i];
    r.ranked = ranked;
    // Text that prints, in lines of a plausible length, is text whatever its words: a table of codes, a
    // listing of figures or a password list scores low on language and is no memory image for it.
    r.looksBinary = r.ranked.isEmpty() || r.ranked.first().refused ||
                    (r.ranked.first().score < kTextScore &&
                     !(r.ranked.first().printable >= kPrintedText && r.ranked.first().lines >= kPrintedText));

    if (!r.looksBinary) {
        const int best = order.first();
        r.sameDecoding = true;
        QList<int> tied;
        for (int k = 1; k < order.size(); ++k) {
            const int i = order[k];
            const TableGuess& g = r.ranked[k];
            if (g.refused || tier(i) != tier(best)) continue;
            const bool same = textHashes[i] == textHashes[best];
            if (!same && r.ranked.first().score - g.score > kTieNoise) continue;
            r.sameDecoding = r.sameDecoding && same;
            r.tiedWithBest << g.name;
            tied << i;
        }
        if (tied.isEmpty()) r.sameDecoding = false;
        r.figuresOnly = !tied.isEmpty();
        // Probe the tables with every frame the best table's channels allow, after each shift code when
        // the code has shifts, and name the first frames they read differently.
        const CodeTable& bt = loaded[best];
        QList<QByteArray> prefixes;
        if (bt.shiftHow != 0) {
            prefixes << QByteArray(1, char(bt.LETr)) << QByteArray(1, char(bt.FIGu));
        } else {
            prefixes << QByteArray();
        }
        for (const int i : std::as_const(tied)) {
            ConsoleCore a, b;
            a.faitTable(tableFiles[best]);
            b.faitTable(tableFiles[i]);
            for (const QByteArray& prefix : std::as_const(prefixes)) {
                QStringList codes;
                const int range = bt.mask8() | loaded[i].mask8();
                for (int c = 0; c <= range; ++c) {
                    if ((c & range) != c) continue;
                    const QByteArray probe = prefix + char(c);
                    if (plainText(a.nextCharForFile(probe)) != plainText(b.nextCharForFile(probe)))
                        codes << QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0'));
                }
                if (codes.isEmpty()) continue;
                const bool figures = bt.shiftHow != 0 && !prefix.isEmpty() && quint8(prefix[0]) == bt.FIGu;
                if (!figures) r.figuresOnly = false;
                QString item = prefix.isEmpty() ? QString()
                                                : QStringLiteral("after %1 (%2): ")
                                                      .arg(quint8(prefix[0]), 2, 16, QLatin1Char('0'))
                                                      .arg(figures ? QStringLiteral("figures")
                                                                   : QStringLiteral("letters"));
                if (prefix.isEmpty() && codes.first() >= QLatin1String("80"))
                    item += QStringLiteral("frames with channel 8 punched (%1 to %2)")
                                .arg(codes.first(), codes.last());
                else
                    item += codes.mid(0, 12).join(QLatin1Char(' ')) +
                            (codes.size() > 12 ? QStringLiteral(" ...") : QString());
                if (!r.tellApart.contains(item)) r.tellApart << item;
            }
        }
        if (r.tellApart.isEmpty()) r.figuresOnly = false;
    }
    const FormatReport format = checkFormat(frames, QStringLiteral("auto"));
    if (!format.key.isEmpty()) {
        r.format = format.key;
        r.formatVerdict = verdictLine(format);
    }
    return r;
}

namespace {

QString leaderText(const Leader& l) {
    QString s = QStringLiteral("%1 blank").arg(l.blank);
    if (l.punched > 0)
        s += QStringLiteral(" and %1 of %2").arg(l.punched).arg(l.code, 2, 16, QLatin1Char('0'));
    return s;
}

} // namespace

QStringList describeGuess(const TapeGuess& g) {
    QStringList lines;
    qsizetype width = 0;
    for (const TableGuess& t : g.ranked)
        width = qMax(width, t.name.size());
    for (const TableGuess& t : g.ranked) {
        if (t.refused)
            lines << QStringLiteral("   --  %1  refused: %2").arg(t.name, t.why);
        else
            lines << QStringLiteral("%1  %2  %3")
                         .arg(t.score, 5, 'f', 1)
                         .arg(t.name, -int(width))
                         .arg(t.sample);
    }
    lines << QStringLiteral("parity on channel 8: %1%2")
                 .arg(g.parity, g.channel8Always ? QStringLiteral(" (channel 8 always punched)") : QString());
    lines << QStringLiteral("leaders: %1 frames at the start, %2 at the end; %3 frames between")
                 .arg(leaderText(g.start), leaderText(g.end))
                 .arg(g.bodyFrames);
    if (g.looksBinary)
        lines << QStringLiteral(
                     "looks binary: no table decodes it to plausible text (best score %1, %2 needed); "
                     "most likely a loader or memory image")
                     .arg(g.ranked.isEmpty() ? 0.0 : g.ranked.first().score, 0, 'f', 1)
                     .arg(kTextScore, 0, 'f', 0);
    else if (g.tiedWithBest.isEmpty())
        lines << QStringLiteral("most plausible table: %1").arg(g.ranked.first().name);
    else {
        const QString names =
            (QStringList{g.ranked.first().name} + g.tiedWithBest).join(QStringLiteral(", "));
        lines << QStringLiteral("tie: %1 %2; this capture cannot tell them apart")
                     .arg(names, g.sameDecoding ? QStringLiteral("decode it to the same text")
                                                : QStringLiteral("score within the measure's noise"));
        if (!g.tellApart.isEmpty())
            lines << QStringLiteral("what would: %1frames they decode differently%2: %3")
                         .arg(g.figuresOnly ? QStringLiteral("the figures-shift characters, ") : QString(),
                              g.sameDecoding ? QStringLiteral(", none of them on this tape") : QString(),
                              g.tellApart.join(QStringLiteral("; ")));
    }
    if (!g.format.isEmpty()) lines << QStringLiteral("format: %1").arg(g.formatVerdict);
    return lines;
}

} // namespace tape
