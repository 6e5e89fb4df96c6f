#include "tape_format.h"

#include <QLocale>

#include <array>

namespace tape {

namespace {

constexpr quint8 kLeader8 = 0x80; // leader and trailer of the PDP-8 loaders
constexpr quint8 kRubout = 0xFF;  // opens and closes a comment on a BIN tape
// A run of blank frames at least this long inside a parity tape is tape fed between sections, not a
// character that lost its parity hole.
constexpr qint64 kBlankRun = 8;
// Share of the body's frames that must fit a layout before the tape is said to hold that format.
constexpr double kFit = 0.9;
constexpr double kParityFit = 0.95;
// Segments described line by line in a report; random frames split into tens of thousands of them.
constexpr int kMaxContentLines = 200;

QString frameNumber(qint64 n) {
    QLocale c(QLocale::English);
    return c.toString(n);
}

QString octal(quint32 v, int digits) {
    return QStringLiteral("%1").arg(v, digits, 8, QLatin1Char('0'));
}

QString hex2(quint8 v) {
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
}

void addProblem(FormatReport& r, qint64 frame, const QString& what) {
    ++r.problemCount;
    if (r.problems.size() < kMaxStoredProblems) r.problems.append({frame, what});
}

// Problems are only worth the text when they will be stored.
bool wantText(const FormatReport& r) {
    return r.problems.size() < kMaxStoredProblems;
}

quint8 at(const QByteArray& f, qint64 i) {
    return quint8(f[qsizetype(i)]);
}

// The PDP-8 loaders' segments: the stretches between leaders (runs of 0x80 and 00 frames). A BIN comment
// (rubout to rubout) may hold any frame, 0x80 included, so comments are skipped while the end is sought.
struct Segment {
    qint64 start = 0;
    qint64 end = 0;
    bool trailer = false; // a 0x80 frame follows
    bool openComment = false;
};

QList<Segment> pdp8Segments(const QByteArray& frames, bool comments) {
    QList<Segment> out;
    const qint64 n = frames.size();
    qint64 i = 0;
    while (i < n) {
        while (i < n && (at(frames, i) == 0 || at(frames, i) == kLeader8))
            ++i;
        if (i >= n) break;
        Segment s;
        s.start = i;
        qint64 j = i;
        while (j < n && at(frames, j) != kLeader8) {
            if (comments && at(frames, j) == kRubout) {
                qint64 k = j + 1;
                while (k < n && at(frames, k) != kRubout)
                    ++k;
                if (k >= n) {
                    s.openComment = true;
                    j = n;
                    break;
                }
                j = k + 1;
                continue;
            }
            ++j;
        }
        s.trailer = j < n;
        s.end = j;
        // Without a 0x80 trailer the tape ends on blank tape: those blank frames are not data.
        if (!s.trailer && !s.openComment)
            while (s.end > s.start && at(frames, s.end - 1) == 0)
                --s.end;
        out << s;
        i = j;
    }
    return out;
}

bool dataFrame(quint8 f) {
    return (f & 0xC0) == 0;
}

FormatReport checkPdp8Bin(const QByteArray& frames) {
    FormatReport r;
    r.key = QStringLiteral("pdp8-bin");
    r.title = QStringLiteral("PDP-8 binary tape");
    r.hasChecksum = true;
    qint64 origins = 0, words = 0, bodyFrames = 0, goodFrames = 0;
    bool allSums = true;
    const QList<Segment> segments = pdp8Segments(frames, true);
    int number = 0;
    for (const Segment& s : segments) {
        ++number;
        const QString name = QStringLiteral("segment %1").arg(number);
        const qint64 problemsBefore = r.problemCount;
        bodyFrames += s.end - s.start;
        quint32 sum = 0;       // of every origin and data frame so far
        quint32 sumBefore = 0; // the sum before the last word (which would be the checksum)
        qint64 lastWordAt = -1;
        bool lastIsData = false;
        quint32 lastWord = 0;
        qint64 segOrigins = 0, segWords = 0, comments = 0;
        QStringList originList;
        const bool describe = r.contents.size() < kMaxContentLines;
        quint8 fields = 0; // one bit per memory field set
        qint64 i = s.start;
        while (i < s.end) {
            const quint8 f = at(frames, i);
            if (f == kRubout) {
                qint64 k = i + 1;
                while (k < s.end && at(frames, k) != kRubout)
                    ++k;
                if (k >= s.end) {
                    addProblem(
                        r, i,
                        wantText(r)
                            ? QStringLiteral("%1: a comment opened by a rubout is never closed").arg(name)
                            : QString());
                    i = s.end;
                    break;
                }
                ++comments;
                goodFrames += k + 1 - i;
                i = k + 1;
                continue;
            }
            if ((f & 0xC0) == 0xC0) {
                fields |= quint8(1u << ((f >> 3) & 7));
                ++goodFrames;
                ++i;
                continue;
            }
            if ((f & 0xC0) == 0x80) {
                addProblem(r, i,
                           wantText(r) ? QStringLiteral("%1: value %2 has channel 8 without channel 7: "
                                                        "neither a word nor a field setting")
                                             .arg(name, hex2(f))
                                       : QString());
                ++i;
                continue;
            }
            // An origin or a data word: two frames, the second always with channels 7 and 8 clear.
            if (i + 1 >= s.end || !dataFrame(at(frames, i + 1))) {
                addProblem(r, i,
                           wantText(r) ? QStringLiteral("%1: value %2 is half a word: the frame after it "
                                                        "is not the other half")
                                             .arg(name, hex2(f))
                                       : QString());
                ++i;
                continue;
            }
            const quint8 g = at(frames, i + 1);
            const quint32 word = (quint32(f & 0x3F) << 6) | (g & 0x3F);
            sumBefore = sum;
            sum += f + g;
            goodFrames += 2;
            if (f & 0x40) {
                ++segOrigins;
                if (describe && originList.size() < 8) originList << octal(word, 4);
                lastIsData = false;
            } else {
                ++segWords;
                lastIsData = true;
                lastWord = word;
                lastWordAt = i;
            }
            i += 2;
        }
        origins += segOrigins;
        words += segWords;
        bool verifies = false;
        QString sumText;
        if (!lastIsData) {
            addProblem(
                r, s.end > s.start ? s.end - 1 : s.start,
                wantText(r)
                    ? QStringLiteral("%1: no checksum: the segment does not end with a data word").arg(name)
                    : QString());
        } else {
            // The checksum word is not part of the data.
            --segWords;
            --words;
            const quint32 expected = sumBefore & 07777;
            verifies = expected == lastWord;
            if (describe)
                sumText = QStringLiteral("checksum %1 %2")
                              .arg(octal(lastWord, 4),
                                   verifies ? QStringLiteral("verifies") : QStringLiteral("fails"));
            if (!verifies)
                addProblem(r, lastWordAt,
                           wantText(r)
                               ? QStringLiteral("%1: checksum fails: the tape says %2, its frames sum to %3")
                                     .arg(name, octal(lastWord, 4), octal(expected, 4))
                               : QString());
        }
        if (!verifies) allSums = false;
        r.blocks.append({s.start, s.end, verifies && r.problemCount == problemsBefore, name});
        if (!describe) continue;
        QString line = QStringLiteral("%1, frames %2 to %3: %4 origin(s)")
                           .arg(name, frameNumber(s.start), frameNumber(s.end - 1))
                           .arg(segOrigins);
        if (!originList.isEmpty())
            line += QStringLiteral(" (%1%2)").arg(originList.join(QStringLiteral(", ")),
                                                  segOrigins > originList.size() ? QStringLiteral(", ...")
                                                                                 : QString());
        line += QStringLiteral(", %1 data word(s)").arg(segWords);
        if (fields != 0) {
            QStringList fl;
            for (int field = 0; field < 8; ++field)
                if (fields & (1u << field)) fl << QString::number(field);
            line += QStringLiteral(", field setting(s) %1").arg(fl.join(QStringLiteral(", ")));
        }
        if (comments > 0) line += QStringLiteral(", %1 comment(s)").arg(comments);
        if (!sumText.isEmpty()) line += QStringLiteral("; ") + sumText;
        r.contents << line;
    }
    if (segments.size() > r.contents.size())
        r.contents << QStringLiteral("... and %1 more segment(s)").arg(segments.size() - r.contents.size());
    r.fit = bodyFrames == 0 ? 0 : double(goodFrames) / double(bodyFrames);
    // A RIM tape also reads as origins and words, but with an address before every word: BIN gives few
    // origins and many words.
    r.holds = !segments.isEmpty() && r.fit >= kFit && (allSums || origins * 3 < words);
    r.ok = r.holds && r.problemCount == 0;
    return r;
}

FormatReport checkPdp8Rim(const QByteArray& frames) {
    FormatReport r;
    r.key = QStringLiteral("pdp8-rim");
    r.title = QStringLiteral("PDP-8 RIM tape");
    qint64 bodyFrames = 0, goodFrames = 0, groups = 0;
    const QList<Segment> segments = pdp8Segments(frames, false);
    int number = 0;
    for (const Segment& s : segments) {
        ++number;
        const QString name = QStringLiteral("segment %1").arg(number);
        const qint64 problemsBefore = r.problemCount;
        bodyFrames += s.end - s.start;
        qint64 segGroups = 0;
        quint32 low = 07777, high = 0;
        qint64 i = s.start;
        while (i < s.end) {
            const quint8 f = at(frames, i);
            const bool whole = i + 4 <= s.end;
            if ((f & 0xC0) == 0x40 && whole && dataFrame(at(frames, i + 1)) && dataFrame(at(frames, i + 2)) &&
                dataFrame(at(frames, i + 3))) {
                const quint32 address = (quint32(f & 0x3F) << 6) | (at(frames, i + 1) & 0x3F);
                low = qMin(low, address);
                high = qMax(high, address);
                ++segGroups;
                goodFrames += 4;
                i += 4;
                continue;
            }
            QString what;
            if (wantText(r)) {
                if ((f & 0xC0) != 0x40)
                    what = QStringLiteral("%1: value %2 where an address (channel 7 set) should begin")
                               .arg(name, hex2(f));
                else if (!whole)
                    what = QStringLiteral("%1: the last group is cut short (%2 of 4 frames)")
                               .arg(name)
                               .arg(s.end - i);
                else
                    what = QStringLiteral("%1: the address at this frame is not followed by a data word")
                               .arg(name);
            }
            addProblem(r, i, what);
            // Find the next address frame and go on from there.
            ++i;
            while (i < s.end && (at(frames, i) & 0xC0) != 0x40)
                ++i;
        }
        groups += segGroups;
        r.blocks.append({s.start, s.end, r.problemCount == problemsBefore, name});
        if (r.contents.size() >= kMaxContentLines) continue;
        QString line = QStringLiteral("%1, frames %2 to %3: %4 address and data word(s)")
                           .arg(name, frameNumber(s.start), frameNumber(s.end - 1))
                           .arg(segGroups);
        if (segGroups > 0) line += QStringLiteral(", addresses %1 to %2").arg(octal(low, 4), octal(high, 4));
        r.contents << line;
    }
    if (segments.size() > r.contents.size())
        r.contents << QStringLiteral("... and %1 more segment(s)").arg(segments.size() - r.contents.size());
    r.fit = bodyFrames == 0 ? 0 : double(goodFrames) / double(bodyFrames);
    r.holds = groups > 0 && r.fit >= kFit;
    r.ok = r.holds && r.problemCount == 0;
    return r;
}

FormatReport checkPdp11Abs(const QByteArray& frames) {
    FormatReport r;
    r.key = QStringLiteral("pdp11-abs");
    r.title = QStringLiteral("PDP-11 absolute-loader tape");
    r.hasChecksum = true;
    const qint64 n = frames.size();
    qint64 blockFrames = 0, strayFrames = 0, dataBytes = 0, verified = 0;
    bool ended = false;
    qint64 strayStart = -1;
    int number = 0;
    QStringList addresses;
    auto endStray = [&](qint64 i) {
        if (strayStart < 0) return;
        addProblem(r, strayStart,
                   wantText(r) ? QStringLiteral("%1 frame(s) outside any block, %2")
                                     .arg(i - strayStart)
                                     .arg(number == 0 ? QStringLiteral("before block 1")
                                                      : QStringLiteral("after block %1").arg(number))
                               : QString());
        strayStart = -1;
    };
    qint64 i = 0;
    while (i < n) {
        const quint8 f = at(frames, i);
        if (f == 0) {
            endStray(i);
            ++i;
            continue;
        }
        if (ended) {
            // Tape after the end block: the loader has started the program and reads no more.
            if (strayStart < 0) strayStart = i;
            ++strayFrames;
            ++i;
            continue;
        }
        if (f != 1 || i + 6 > n || at(frames, i + 1) != 0 ||
            (at(frames, i + 2) | (at(frames, i + 3) << 8)) < 6) {
            if (strayStart < 0) strayStart = i;
            ++strayFrames;
            ++i;
            continue;
        }
        endStray(i);
        ++number;
        const QString name = QStringLiteral("block %1").arg(number);
        const quint32 count = at(frames, i + 2) | (quint32(at(frames, i + 3)) << 8);
        const quint32 address = at(frames, i + 4) | (quint32(at(frames, i + 5)) << 8);
        const qint64 end = i + count + 1; // the checksum byte follows the counted bytes
        if (end > n) {
            addProblem(r, i,
                       QStringLiteral("%1 (load address %2): cut short: its count says %3 bytes, the tape "
                                      "ends after %4")
                           .arg(name, octal(address, 6))
                           .arg(count)
                           .arg(n - i));
            r.blocks.append({i, n, false, name});
            blockFrames += n - i;
            break;
        }
        quint32 sum = 0;
        for (qint64 k = i; k < end; ++k)
            sum += at(frames, k);
        const bool ok = (sum & 0xFF) == 0;
        if (ok) ++verified;
        r.blocks.append({i, end, ok, name});
        blockFrames += end - i;
        if (!ok)
            addProblem(r, i,
                       QStringLiteral("%1 (frames %2 to %3, load address %4): checksum fails")
                           .arg(name, frameNumber(i), frameNumber(end - 1), octal(address, 6)));
        if (count == 6) {
            ended = true;
            r.contents << QStringLiteral("%1, frame %2: end block, start address %3")
                              .arg(name, frameNumber(i),
                                   (address & 1) ? QStringLiteral("none (odd)") : octal(address, 6));
        } else {
            dataBytes += count - 6;
            if (addresses.size() < 8) addresses << octal(address, 6);
        }
        i = end;
    }
    endStray(n);
    const qint64 dataBlocks = r.blocks.size() - (ended ? 1 : 0);
    r.contents.prepend(
        QStringLiteral("%1 data block(s), %2 byte(s)%3")
            .arg(dataBlocks)
            .arg(dataBytes)
            .arg(addresses.isEmpty()
                     ? QString()
                     : QStringLiteral(", load addresses %1%2")
                           .arg(addresses.join(QStringLiteral(", ")),
                                dataBlocks > addresses.size() ? QStringLiteral(", ...") : QString())));
    if (!ended && !r.blocks.isEmpty())
        addProblem(r, n, QStringLiteral("no end block (a block of byte count 6)"));
    r.fit = blockFrames + strayFrames == 0 ? 0 : double(blockFrames) / double(blockFrames + strayFrames);
    // Random bytes hold a 01 00 now and then, with a count that swallows what follows; their checksums
    // fail. A read of a real tape, even a damaged one, has most of its blocks right.
    r.holds = !r.blocks.isEmpty() && r.fit >= kFit && verified * 2 >= r.blocks.size();
    r.ok = r.holds && r.problemCount == 0;
    return r;
}

// Odd (1) or even (0) number of holes of every frame value.
constexpr std::array<quint8, 256> kOddHoles = [] {
    std::array<quint8, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[size_t(v)] = quint8(__builtin_popcount(unsigned(v)) & 1);
    return t;
}();

// Frames of another parity (blank ones left out, which the check may not count) among all frames: more
// than the share the check allows and the tape cannot hold the parity.
bool mayHoldParity(const QByteArray& frames, bool even) {
    const auto* f = reinterpret_cast<const quint8*>(frames.constData());
    const qsizetype n = frames.size();
    qsizetype odd = 0, blank = 0;
    for (qsizetype i = 0; i < n; ++i) {
        odd += kOddHoles[f[i]];
        blank += f[i] == 0;
    }
    const qsizetype wrong = even ? odd : n - odd - blank;
    return double(wrong) <= (1.0 - kParityFit) * double(n);
}

bool mayHoldEven(const QByteArray& frames) {
    return mayHoldParity(frames, true);
}

bool mayHoldOdd(const QByteArray& frames) {
    return mayHoldParity(frames, false);
}

// RIM has no comments and no field settings: every frame with channel 8 other than the 0x80 of the
// leaders is out of place.
bool mayHoldRim(const QByteArray& frames) {
    const auto* f = reinterpret_cast<const quint8*>(frames.constData());
    const qsizetype n = frames.size();
    qsizetype wrong = 0;
    for (qsizetype i = 0; i < n; ++i)
        wrong += (f[i] & 0x80) && f[i] != kLeader8;
    return double(wrong) <= (1.0 - kFit) * double(n);
}

FormatReport checkParity(const QByteArray& frames, bool even) {
    FormatReport r;
    r.key = even ? QStringLiteral("parity-even") : QStringLiteral("parity-odd");
    r.title = even ? QStringLiteral("even-parity tape") : QStringLiteral("odd-parity tape");
    const qint64 n = frames.size();
    qint64 from = 0, to = n;
    while (from < to && at(frames, from) == 0)
        ++from;
    while (to > from && at(frames, to - 1) == 0)
        --to;
    qint64 checked = 0, good = 0, withEight = 0;
    qint64 i = from;
    while (i < to) {
        const quint8 f = at(frames, i);
        if (f == 0) {
            qint64 k = i;
            while (k < to && at(frames, k) == 0)
                ++k;
            if (k - i >= kBlankRun) {
                i = k;
                continue;
            }
        }
        ++checked;
        if (f & 0x80) ++withEight;
        const bool evenHoles = kOddHoles[f] == 0;
        if (evenHoles == even)
            ++good;
        else
            addProblem(r, i,
                       wantText(r)
                           ? QStringLiteral("value %1 has %2 holes").arg(hex2(f)).arg(__builtin_popcount(f))
                           : QString());
        ++i;
    }
    r.blocks.append({from, to, r.problemCount == 0, QStringLiteral("body")});
    r.contents << QStringLiteral("%1 frame(s) between the blank leaders, %2 of them with channel 8")
                      .arg(checked)
                      .arg(withEight);
    r.fit = checked == 0 ? 0 : double(good) / double(checked);
    // Parity puts channel 8 in some frames and not in others; a tape that never (or always) punches it
    // says nothing of parity.
    r.holds = checked >= 8 && r.fit >= kParityFit && withEight > 0 && withEight < checked;
    r.ok = r.holds && r.problemCount == 0;
    return r;
}

FormatReport checkEven(const QByteArray& frames) {
    return checkParity(frames, true);
}

FormatReport checkOdd(const QByteArray& frames) {
    return checkParity(frames, false);
}

} // namespace

const QList<FormatChecker>& formatCheckers() {
    static const QList<FormatChecker> table = {
        {"pdp8-bin", "PDP-8 binary tape", &checkPdp8Bin},
        {"pdp8-rim", "PDP-8 RIM tape", &checkPdp8Rim, &mayHoldRim},
        {"pdp11-abs", "PDP-11 absolute-loader tape", &checkPdp11Abs},
        {"parity-even", "even-parity tape", &checkEven, &mayHoldEven},
        {"parity-odd", "odd-parity tape", &checkOdd, &mayHoldOdd},
    };
    return table;
}

QStringList formatKeys() {
    QStringList keys;
    for (const FormatChecker& c : formatCheckers())
        keys << QString::fromLatin1(c.key);
    return keys;
}

namespace {

FormatReport recognise(const QByteArray& frames) {
    FormatReport best;
    for (const FormatChecker& c : formatCheckers()) {
        if (c.mayHold && !c.mayHold(frames)) continue;
        FormatReport r = c.check(frames);
        if (!r.holds) continue;
        if (r.ok) return r;
        if (best.key.isEmpty() || r.fit > best.fit) best = std::move(r);
    }
    return best.key.isEmpty() ? FormatReport() : best;
}

} // namespace

QString recognizeFormat(const QByteArray& frames) {
    return recognise(frames).key;
}

FormatReport checkFormat(const QByteArray& frames, const QString& key) {
    if (key.isEmpty() || key == QLatin1String("auto")) return recognise(frames);
    for (const FormatChecker& c : formatCheckers())
        if (key == QLatin1String(c.key)) return c.check(frames);
    return FormatReport();
}

QString verdictLine(const FormatReport& r) {
    if (r.key.isEmpty()) return QStringLiteral("no tape format recognised");
    const QString what = r.hasChecksum                               ? QStringLiteral("checksum")
                         : r.key.startsWith(QLatin1String("parity")) ? QStringLiteral("parity")
                                                                     : QStringLiteral("structure");
    if (r.ok)
        return QStringLiteral("%1: %2 verifies")
            .arg(r.title,
                 r.key == QLatin1String("pdp11-abs") ? QStringLiteral("every block checksum") : what);
    if (!r.holds && r.problemCount == 0) return QStringLiteral("%1: not found on this tape").arg(r.title);
    const qint64 frame = r.problems.isEmpty() ? 0 : r.problems.first().frame;
    return QStringLiteral("%1: %2 fails: see frame %3").arg(r.title, what, frameNumber(frame));
}

QStringList describeFormat(const FormatReport& r, int maxProblems) {
    QStringList lines;
    if (r.key.isEmpty()) {
        lines << QStringLiteral("failed: no tape format recognised (none of %1 fits)")
                     .arg(formatKeys().join(QStringLiteral(", ")));
        return lines;
    }
    lines << QStringLiteral("format: %1 (%2)").arg(r.title, r.key);
    lines << r.contents;
    int shown = 0;
    for (const FormatProblem& p : r.problems) {
        if (shown == maxProblems) break;
        lines << QStringLiteral("frame %1: %2").arg(frameNumber(p.frame), p.what);
        ++shown;
    }
    if (r.problemCount > shown)
        lines << QStringLiteral("... and %1 more problem(s)").arg(r.problemCount - shown);
    if (!r.holds && r.problemCount == 0)
        lines << QStringLiteral("failed: %1").arg(verdictLine(r));
    else
        lines << (r.ok ? QStringLiteral("verified: %1") : QStringLiteral("failed: %1")).arg(verdictLine(r));
    return lines;
}

QJsonObject verifiedRecord(const FormatReport& r) {
    if (r.key.isEmpty()) return QJsonObject();
    return QJsonObject{{QStringLiteral("format"), r.key},
                       {QStringLiteral("ok"), r.ok},
                       {QStringLiteral("problems"), r.problemCount},
                       {QStringLiteral("verdict"), verdictLine(r)}};
}

} // namespace tape
