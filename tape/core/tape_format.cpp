#include "tape_format.h"

#include <QHash>
#include <QLocale>

#include <array>
#include <vector>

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

// The RIM loader's segments: the stretches between leaders (runs of 0x80 and 00 frames).
struct Segment {
    qint64 start = 0;
    qint64 end = 0;
};

QList<Segment> rimSegments(const QByteArray& frames) {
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
        while (j < n && at(frames, j) != kLeader8)
            ++j;
        s.end = j;
        // Without a 0x80 trailer the tape ends on blank tape: those blank frames are not data.
        if (j >= n)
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

// 0xC0 plus the field in channels 4-6 (bits 3-5): the only frames with channels 7 and 8 a BIN tape holds.
bool fieldSetting(quint8 f) {
    return (f & 0xC7) == 0xC0;
}

// A comment never runs across this many 0x80 frames: that is leader, and the comment lost its rubout.
constexpr qint64 kLeaderRun = 8;
// Frames after a rubout that opens a comment never closed, searched for the place the data goes on from.
constexpr qint64 kCommentSearch = 512;

void addNote(FormatReport& r, qint64 frame, const QString& what) {
    ++r.noteCount;
    if (r.notes.size() < kMaxStoredProblems) r.notes.append({frame, what});
}

// The rubout that closes the comment opened at `open`, or -1 when a leader or `end` comes first.
qint64 closingRubout(const QByteArray& frames, qint64 open, qint64 end) {
    qint64 run = 0;
    for (qint64 k = open + 1; k < end; ++k) {
        const quint8 f = at(frames, k);
        if (f == kRubout) return k;
        run = f == kLeader8 ? run + 1 : 0;
        if (run >= kLeaderRun) return -1;
    }
    return -1;
}

// A comment's text as it reads in 7-bit ASCII, for the report.
QString commentText(const QByteArray& frames, qint64 from, qint64 to) {
    QString t;
    for (qint64 k = from; k < to && t.size() < 40; ++k) {
        const char c = char(at(frames, k) & 0x7F);
        t += c >= 0x20 && c < 0x7F ? QLatin1Char(c) : QLatin1Char('.');
    }
    if (to - from > 40) t += QStringLiteral("...");
    return t;
}

// One BIN segment read so far: its sum and its last word (the checksum once the segment ends).
struct BinRead {
    quint32 sum = 0;       // of every origin and data frame so far
    quint32 sumBefore = 0; // the sum before the last word (which would be the checksum)
    qint64 lastWordAt = -1;
    bool lastIsData = false;
    quint32 lastWord = 0;
    qint64 origins = 0, words = 0, comments = 0, good = 0;
    bool firstIsOrigin = false;
    bool unclosed = false; // a comment ran to the segment's end
    quint8 fields = 0;     // one bit per memory field set
    QStringList originList;
    bool checksumVerifies() const { return lastIsData && (sumBefore & 07777) == lastWord; }
};

// Where the data goes on after a rubout at `rubout` that opens a comment never closed before `end`: the
// first frame (at most kCommentSearch frames on) from which the rest of the segment reads as words and
// field settings alone, to a checksum that verifies with `sum` (of the segment's frames before the
// rubout); -1 when there is none. A clean reading from a frame takes every frame after it (a word two, a
// field setting one), so the frames it sums are all but the field settings: the search is one pass back
// over the segment for which frames read clean and where their last word stands, and one pass forward
// for the sums, whatever the segment's length.
qint64 resumeAfterRubout(const QByteArray& frames, qint64 rubout, qint64 end, quint32 sum) {
    const qint64 first = rubout + 1;
    const qint64 last = qMin(end - 1, rubout + kCommentSearch); // the window of places to resume from
    if (first > last) return -1;
    const qsizetype window = qsizetype(last - first + 1);
    // Backward: from p, does the rest read clean, and where does its last word begin (-1: no word)?
    std::vector<qint64> lastWord(size_t(window), -1);
    std::vector<bool> clean(size_t(window), false);
    bool clean1 = true, clean2 = true; // at p + 1 and p + 2; the empty rest at end reads clean
    qint64 last1 = -1, last2 = -1;
    for (qint64 p = end - 1; p >= first; --p) {
        const quint8 f = at(frames, p);
        bool c = false;
        qint64 lw = -1;
        if (fieldSetting(f)) {
            c = clean1;
            lw = last1;
        } else if ((f & 0x80) == 0 && p + 1 < end && dataFrame(at(frames, p + 1))) {
            c = clean2;
            lw = last2 >= 0 ? last2 : p;
        }
        if (p <= last) {
            clean[size_t(p - first)] = c;
            lastWord[size_t(p - first)] = lw;
        }
        clean2 = clean1;
        last2 = last1;
        clean1 = c;
        last1 = lw;
    }
    // Forward: the sum of the frames other than field settings from `first` to each place needed.
    QHash<qint64, quint32> wanted;
    for (qsizetype k = 0; k < window; ++k)
        if (clean[size_t(k)] && lastWord[size_t(k)] >= 0) {
            wanted.insert(first + k, 0);
            wanted.insert(lastWord[size_t(k)], 0);
        }
    if (wanted.isEmpty()) return -1;
    quint32 running = 0;
    for (qint64 p = first; p < end; ++p) {
        if (const auto it = wanted.find(p); it != wanted.end()) it.value() = running;
        const quint8 f = at(frames, p);
        if (!fieldSetting(f)) running += f;
    }
    for (qsizetype k = 0; k < window; ++k) {
        const qint64 lw = lastWord[size_t(k)];
        if (!clean[size_t(k)] || lw < 0 || (at(frames, lw) & 0x40)) continue; // the checksum is a data word
        const quint32 before = sum + wanted.value(lw) - wanted.value(first + k);
        const quint32 word = (quint32(at(frames, lw) & 0x3F) << 6) | (at(frames, lw + 1) & 0x3F);
        if ((before & 07777) == word) return first + k;
    }
    return -1;
}

// Reads frames [from, end) of a segment into st, listing its problems. A comment never closed is looked
// at: where the data that follows it reads clean to a checksum that verifies, the rubout was stray (or
// the comment's other one lost) and the segment goes on from there.
bool readBin(const QByteArray& frames, qint64 from, qint64 end, BinRead& st, FormatReport& r,
             const QString& name, bool describe) {
    qint64 i = from;
    while (i < end) {
        const quint8 f = at(frames, i);
        if (f == kRubout) {
            const qint64 k = closingRubout(frames, i, end);
            if (k >= 0) {
                ++st.comments;
                st.good += k + 1 - i;
                i = k + 1;
                continue;
            }
            const qint64 resume = resumeAfterRubout(frames, i, end, st.sum);
            if (resume >= 0) {
                addProblem(r, i,
                           wantText(r)
                               ? QStringLiteral("%1: the rubout at this frame opens a comment that is "
                                                "never closed (a stray rubout, or the comment's other "
                                                "rubout lost); read on from frame %2, the segment's "
                                                "checksum verifies")
                                     .arg(name, frameNumber(resume))
                               : QString());
                st.good += resume - i;
                i = resume;
                continue;
            }
            addProblem(r, i,
                       wantText(r)
                           ? QStringLiteral("%1: the rubout at this frame opens a comment that is never "
                                            "closed: frames %2 to %3 are lost to it")
                                 .arg(name, frameNumber(i), frameNumber(end - 1))
                           : QString());
            st.unclosed = true;
            st.good += end - i;
            return false;
        }
        if ((f & 0xC0) == 0xC0) {
            if (!fieldSetting(f)) {
                addProblem(r, i,
                           wantText(r)
                               ? QStringLiteral("%1: value %2 has channels 7 and 8 but is not a field "
                                                "setting (0xC0 plus the field in channels 4 to 6)")
                                     .arg(name, hex2(f))
                               : QString());
                ++i;
                continue;
            }
            st.fields |= quint8(1u << ((f >> 3) & 7));
            ++st.good;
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
        if (i + 1 >= end || !dataFrame(at(frames, i + 1))) {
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
        if (st.origins + st.words == 0) st.firstIsOrigin = (f & 0x40) != 0;
        st.sumBefore = st.sum;
        st.sum += f + g;
        st.good += 2;
        if (f & 0x40) {
            ++st.origins;
            if (describe && st.originList.size() < 8) st.originList << octal(word, 4);
            st.lastIsData = false;
        } else {
            ++st.words;
            st.lastIsData = true;
            st.lastWord = word;
            st.lastWordAt = i;
        }
        i += 2;
    }
    return true;
}

// Where the BIN segment that starts at `start` ends: at the first 0x80 frame outside a closed comment.
qint64 binSegmentEnd(const QByteArray& frames, qint64 start) {
    const qint64 n = frames.size();
    qint64 j = start;
    while (j < n) {
        const quint8 f = at(frames, j);
        if (f == kLeader8) return j;
        if (f == kRubout) {
            const qint64 k = closingRubout(frames, j, n);
            if (k >= 0) {
                j = k + 1;
                continue;
            }
        }
        ++j;
    }
    return n;
}

FormatReport checkPdp8Bin(const QByteArray& frames) {
    FormatReport r;
    r.key = QStringLiteral("pdp8-bin");
    r.title = QStringLiteral("PDP-8 binary tape");
    r.hasChecksum = true;
    const qint64 n = frames.size();
    qint64 origins = 0, words = 0, bodyFrames = 0, goodFrames = 0, segments = 0, startWithOrigin = 0;
    bool allSums = true;
    int number = 0;
    // Comments and field settings met in a leader, shown once it is known which segment they stand before.
    QList<FormatProblem> pending;
    qint64 unkept = 0; // counted, beyond those kept
    auto placePending = [&](const QString& where) {
        for (const FormatProblem& p : std::as_const(pending))
            addNote(r, p.frame, p.what + QStringLiteral(", ") + where);
        pending.clear();
        r.noteCount += unkept;
        unkept = 0;
    };
    // The loader needs leader (0x80 frames) before the data: text whose digits and blanks read as data words
    // and whose letters read as origins has none.
    bool leaderBeforeData = false;
    qint64 i = 0;
    while (i < n) {
        const quint8 f = at(frames, i);
        if (f == 0 || f == kLeader8) {
            if (f == kLeader8 && segments == 0) leaderBeforeData = true;
            ++i;
            continue;
        }
        // The loader passes over comments and obeys field settings wherever they stand outside the data:
        // in the leader, between two stretches of leader, in the trailer.
        if (fieldSetting(f)) {
            if (r.notes.size() + pending.size() < kMaxStoredProblems)
                pending.append({i, QStringLiteral("field setting %1").arg((f >> 3) & 7)});
            else
                ++unkept;
            ++i;
            continue;
        }
        if (f == kRubout) {
            const qint64 k = closingRubout(frames, i, n);
            if (k >= 0) {
                if (r.notes.size() + pending.size() >= kMaxStoredProblems)
                    ++unkept;
                else
                    pending.append(
                        {i, QStringLiteral("comment \"%1\" (frames %2 to %3)")
                                .arg(commentText(frames, i + 1, k), frameNumber(i), frameNumber(k))});
                i = k + 1;
                continue;
            }
        }
        ++number;
        ++segments;
        const QString name = QStringLiteral("segment %1").arg(number);
        placePending(QStringLiteral("outside the data, before %1").arg(name));
        const qint64 start = i;
        qint64 end = binSegmentEnd(frames, start);
        const bool trailer = end < n;
        // Without a 0x80 trailer the tape ends on blank tape: those blank frames are not data.
        if (!trailer)
            while (end > start && at(frames, end - 1) == 0)
                --end;
        const qint64 problemsBefore = r.problemCount;
        const bool describe = r.contents.size() < kMaxContentLines;
        BinRead st;
        readBin(frames, start, end, st, r, name, describe);
        bodyFrames += end - start;
        goodFrames += st.good;
        origins += st.origins;
        if (st.firstIsOrigin) ++startWithOrigin;
        bool verifies = false;
        QString sumText;
        qint64 segWords = st.words;
        if (!st.lastIsData) {
            // A comment that swallowed the whole segment has been said; there is no checksum to look for.
            if (!(st.unclosed && st.origins + st.words == 0))
                addProblem(r, end > start ? end - 1 : start,
                           wantText(r) ? QStringLiteral("%1: no checksum: the segment does not end with a "
                                                        "data word")
                                             .arg(name)
                                       : QString());
        } else {
            // The checksum word is not part of the data.
            --segWords;
            const quint32 expected = st.sumBefore & 07777;
            verifies = expected == st.lastWord;
            if (describe)
                sumText = QStringLiteral("checksum %1 %2")
                              .arg(octal(st.lastWord, 4),
                                   verifies ? QStringLiteral("verifies") : QStringLiteral("fails"));
            if (!verifies)
                addProblem(r, st.lastWordAt,
                           wantText(r)
                               ? QStringLiteral("%1: checksum fails: the tape says %2, its frames sum to %3")
                                     .arg(name, octal(st.lastWord, 4), octal(expected, 4))
                               : QString());
        }
        words += segWords;
        if (!verifies) allSums = false;
        r.blocks.append({start, end, verifies && r.problemCount == problemsBefore, name});
        i = end;
        if (!describe) continue;
        QString line = QStringLiteral("%1, frames %2 to %3: %4 origin(s)")
                           .arg(name, frameNumber(start), frameNumber(end - 1))
                           .arg(st.origins);
        if (!st.originList.isEmpty())
            line += QStringLiteral(" (%1%2)").arg(st.originList.join(QStringLiteral(", ")),
                                                  st.origins > st.originList.size() ? QStringLiteral(", ...")
                                                                                    : QString());
        line += QStringLiteral(", %1 data word(s)").arg(segWords);
        if (st.fields != 0) {
            QStringList fl;
            for (int field = 0; field < 8; ++field)
                if (st.fields & (1u << field)) fl << QString::number(field);
            line += QStringLiteral(", field setting(s) %1").arg(fl.join(QStringLiteral(", ")));
        }
        if (st.comments > 0) line += QStringLiteral(", %1 comment(s)").arg(st.comments);
        if (!sumText.isEmpty()) line += QStringLiteral("; ") + sumText;
        r.contents << line;
    }
    placePending(number == 0 ? QStringLiteral("on a tape without data")
                             : QStringLiteral("outside the data, after segment %1").arg(number));
    if (segments > r.contents.size())
        r.contents << QStringLiteral("... and %1 more segment(s)").arg(segments - r.contents.size());
    r.fit = bodyFrames == 0 ? 0 : double(goodFrames) / double(bodyFrames);
    // A BIN segment gives its origin before its words; text of five-unit or six-bit code reads as words
    // alone. A RIM tape also reads as origins and words, but with an address before every word: BIN
    // gives few origins and many words.
    r.holds = leaderBeforeData && segments > 0 && r.fit >= kFit && startWithOrigin > 0 &&
              (allSums || origins * 3 < words);
    r.ok = r.holds && r.problemCount == 0;
    return r;
}

FormatReport checkPdp8Rim(const QByteArray& frames) {
    FormatReport r;
    r.key = QStringLiteral("pdp8-rim");
    r.title = QStringLiteral("PDP-8 RIM tape");
    qint64 bodyFrames = 0, goodFrames = 0, groups = 0;
    const QList<Segment> segments = rimSegments(frames);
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
    auto word = [&](qint64 k) -> quint32 { return at(frames, k) | (quint32(at(frames, k + 1)) << 8); };
    // 01 00 and a byte count that at least counts the header: where the loader starts a block.
    auto header = [&](qint64 i) {
        return i + 6 <= n && at(frames, i) == 1 && at(frames, i + 1) == 0 && word(i + 2) >= 6;
    };
    auto verifies = [&](qint64 i) {
        if (!header(i)) return false;
        const qint64 end = i + word(i + 2) + 1;
        if (end > n) return false;
        quint32 sum = 0;
        for (qint64 k = i; k < end; ++k)
            sum += at(frames, k);
        return (sum & 0xFF) == 0;
    };
    qint64 blockFrames = 0, strayFrames = 0, dataBytes = 0, verified = 0;
    qint64 lastStart = -1, lastEnd = -1; // the last block read
    bool lastOk = false;
    bool ended = false;
    int number = 0;
    QStringList addresses;
    // A stretch [a, b) that no block holds (b: the next block's start, or the tape's end).
    auto stray = [&](qint64 a, qint64 b, bool blockFollows) {
        while (b > a && at(frames, b - 1) == 0)
            --b;
        if (b <= a) return;
        qint64 holes = 0;
        for (qint64 k = a; k < b; ++k)
            holes += at(frames, k) != 0;
        const QString where = ended         ? QStringLiteral("after the end block (block %1)").arg(number)
                              : number == 0 ? QStringLiteral("before block 1")
                                            : QStringLiteral("after block %1").arg(number);
        // The loader passes over whatever is not 01 00 in a gap: a frame or two punched there (a stray hole,
        // a frame added by the read) cannot change what it loads. One right after a block, with no blank
        // between, may rather be the block's own checksum pushed out by a frame of that same value added
        // inside it, which the sum cannot see: only a block that holds no such byte rules that out.
        if (holes <= 2 && a == lastEnd && number > 0) {
            bool pushedOut = b - a > 1 || !lastOk;
            for (qint64 k = lastStart + 6; k < lastEnd && !pushedOut; ++k)
                pushedOut = at(frames, k) == at(frames, a);
            if (pushedOut) {
                strayFrames += b - a;
                addProblem(
                    r, a,
                    QStringLiteral("%1 frame(s) (%2) right after block %3, with no blank frame between: "
                                   "the loader passes over it, but it may be the block's checksum "
                                   "pushed out by a frame of the same value added inside it")
                        .arg(b - a)
                        .arg(hex2(at(frames, a)))
                        .arg(number));
                return;
            }
        }
        if (holes <= 2) {
            strayFrames += holes;
            addNote(r, a,
                    QStringLiteral("%1 stray frame(s) (%2) in the blank gap %3: the loader passes over %4")
                        .arg(holes)
                        .arg(hex2(at(frames, a)) +
                                 (holes > 1 ? QStringLiteral(", ") + hex2(at(frames, b - 1)) : QString()),
                             where, holes > 1 ? QStringLiteral("them") : QStringLiteral("it")));
            return;
        }
        // Where a block stands between two others, or the frames begin as a block does (01, or a byte count
        // that spans them when the 01 00 before it was lost), they are a block whose header is damaged: it
        // takes its place in the numbering, so that the blocks after it keep theirs.
        const qint64 len = b - a;
        auto spans = [](qint64 count, qint64 expected) { return qAbs(count - expected) <= 1; };
        bool blockLike = false;
        if (!ended) {
            if (blockFollows && number > 0)
                blockLike = true;
            else if (at(frames, a) == 1)
                blockLike = true;
            else if (len >= 5)
                blockLike = spans(word(a) - 1, len) || spans(word(a + 1), len) ||
                            (len >= 6 && spans(word(a + 2) + 1, len));
        }
        if (blockLike) {
            ++number;
            const QString name = QStringLiteral("block %1").arg(number);
            r.blocks.append({a, b, false, name});
            blockFrames += len;
            lastStart = a;
            lastEnd = b;
            lastOk = false;
            addProblem(r, a,
                       QStringLiteral("%1 (frames %2 to %3): not a whole block: its header (01 00 and a byte "
                                      "count of at least 6) is damaged")
                           .arg(name, frameNumber(a), frameNumber(b - 1)));
            return;
        }
        strayFrames += len;
        addProblem(r, a,
                   wantText(r) ? QStringLiteral("%1 frame(s) outside any block, %2").arg(len).arg(where)
                               : QString());
    };
    qint64 strayStart = -1;
    qint64 i = 0;
    while (i < n) {
        const quint8 f = at(frames, i);
        if (f == 0) {
            ++i;
            continue;
        }
        if (ended || !header(i)) {
            if (strayStart < 0) strayStart = i;
            ++i;
            continue;
        }
        if (strayStart >= 0) stray(strayStart, i, true);
        strayStart = -1;
        ++number;
        const QString name = QStringLiteral("block %1").arg(number);
        const quint32 count = word(i + 2);
        const quint32 address = word(i + 4);
        qint64 end = i + count + 1; // the checksum byte follows the counted bytes
        const bool ok = verifies(i);
        QString why;
        if (!ok) {
            // A count damaged, or a frame lost or added in the block: a block that verifies after a blank
            // frame, before where this one's count ends it, ends this one there, rather than being read as
            // this block's data.
            qint64 next = -1;
            for (qint64 j = i + 7; j < qMin(end, n); ++j)
                if (at(frames, j - 1) == 0 && verifies(j)) {
                    next = j;
                    break;
                }
            if (next >= 0) {
                end = next;
                while (end > i + 6 && at(frames, end - 1) == 0)
                    --end;
                why = QStringLiteral("; its byte count (%1) reaches into the block after it").arg(count);
            } else if (end > n) {
                why = QStringLiteral("; cut short: its count says %1 bytes, the tape ends after %2")
                          .arg(count)
                          .arg(n - i);
                end = n;
            } else {
                // Frames that follow a failing block without a blank between were pushed out of it by a
                // frame added inside.
                while (end < n && at(frames, end) != 0 && !header(end))
                    ++end;
            }
        }
        if (ok) ++verified;
        // A sum of bytes cannot see a zero lost: the block then takes the gap's first blank frame as its
        // checksum. A blank checksum is right one time in 256; said, so that a reader can look.
        if (ok && at(frames, end - 1) == 0)
            addNote(r, end - 1,
                    QStringLiteral("%1's checksum byte is blank: a lost frame of value 0 in the block would "
                                   "read the same")
                        .arg(name));
        r.blocks.append({i, end, ok, name});
        blockFrames += end - i;
        lastStart = i;
        lastEnd = end;
        lastOk = ok;
        if (!ok)
            addProblem(r, i,
                       QStringLiteral("%1 (frames %2 to %3, load address %4): checksum fails%5")
                           .arg(name, frameNumber(i), frameNumber(end - 1), octal(address, 6), why));
        if (count == 6) {
            ended = true;
            r.contents << QStringLiteral("%1, frame %2: end block, start address %3")
                              .arg(name, frameNumber(i),
                                   (address & 1) ? QStringLiteral("none (odd)") : octal(address, 6));
        } else if (count > 6) {
            dataBytes += count - 6;
            if (addresses.size() < 8) addresses << octal(address, 6);
        }
        i = end;
    }
    if (strayStart >= 0) stray(strayStart, n, false);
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
    if (!ended && !r.blocks.isEmpty()) {
        r.missing = QStringLiteral("no end block (a block of byte count 6): the tape ends after block %1")
                        .arg(number);
        addProblem(r, n, r.missing);
    }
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
    if (!r.missing.isEmpty() && r.problemCount == 1) return QStringLiteral("%1: %2").arg(r.title, r.missing);
    const qint64 frame = r.problems.isEmpty() ? 0 : r.problems.first().frame;
    // A tape of a checksummed format can fail before any sum: a rubout out of place, a block's header.
    const QString failing = r.hasChecksum && !r.problems.isEmpty() &&
                                    !r.problems.first().what.contains(QLatin1String("checksum fails"))
                                ? QStringLiteral("structure")
                                : what;
    const QString line =
        QStringLiteral("%1: %2 fails: see frame %3").arg(r.title, failing, frameNumber(frame));
    return r.missing.isEmpty() ? line : QStringLiteral("%1; %2").arg(line, r.missing);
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
    int notes = 0;
    for (const FormatProblem& p : r.notes) {
        if (notes == maxProblems) break;
        lines << QStringLiteral("frame %1: note: %2").arg(frameNumber(p.frame), p.what);
        ++notes;
    }
    if (r.noteCount > notes) lines << QStringLiteral("... and %1 more note(s)").arg(r.noteCount - notes);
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
