#include "compare.h"

#include "tape_format.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace tape {

using tvcore::DiffHunk;

namespace {

QString hexFrames(const QByteArray& frames, qint64 from, qint64 count) {
    constexpr qint64 kShown = 16;
    QStringList parts;
    for (qint64 i = 0; i < qMin(count, kShown); ++i)
        parts << QStringLiteral("%1").arg(quint8(frames[from + i]), 2, 16, QLatin1Char('0'));
    QString s = parts.join(QLatin1Char(' '));
    if (count > kShown) s += QStringLiteral(" ... (%1 frames)").arg(count);
    return s;
}

qint64 firstNonBlank(const QByteArray& f, qint64 from, qint64 to) {
    while (from < to && f[from] == 0)
        ++from;
    return from;
}

qint64 lastNonBlank(const QByteArray& f, qint64 from, qint64 to) {
    while (to > from && f[to - 1] == 0)
        --to;
    return to; // one past it
}

// The frames both reads agree on, as runs [a, a+len) of A read as [b, b+len) of B: run k lies before hunk
// k (the last, k == hunks.size(), after the last hunk). Read one at a time, so that no list as long as the
// hunks is made for them.
struct Run {
    qint64 a, b, len;
};
Run agreeingRun(const QList<DiffHunk>& hunks, qsizetype k, qint64 a1) {
    const qint64 pa = k > 0 ? hunks[k - 1].aStart + hunks[k - 1].aLen : 0;
    const qint64 pb = k > 0 ? hunks[k - 1].bStart + hunks[k - 1].bLen : 0;
    const qint64 end = k < hunks.size() ? hunks[k].aStart : a1;
    return {pa, pb, end - pa};
}

} // namespace

TapeBody tapeBody(const QByteArray& frames) {
    const qint64 start = firstNonBlank(frames, 0, frames.size());
    return {start, lastNonBlank(frames, start, frames.size())};
}

namespace {

using tvcore::appendHunk;

// Frames A[a0, a0+len) and B[b0, b0+len) set side by side: each frame that differs is a change.
void pair(QList<DiffHunk>& out, const QByteArray& a, qint64 a0, const QByteArray& b, qint64 b0, qint64 len) {
    for (qint64 k = 0; k < len; ++k)
        if (a[a0 + k] != b[b0 + k]) appendHunk(out, {a0 + k, 1, b0 + k, 1});
}

// A[a0, a1) aligned with B[b0, b1) on their own.
void alignPart(QList<DiffHunk>& out, const QByteArray& a, qint64 a0, qint64 a1, const QByteArray& b,
               qint64 b0, qint64 b1) {
    for (DiffHunk h : tvcore::alignRecords(a.mid(a0, a1 - a0), b.mid(b0, b1 - b0), 1)) {
        h.aStart += a0;
        h.bStart += b0;
        appendHunk(out, h);
    }
}

} // namespace

tvcore::Alignment alignTapes(const QByteArray& a, const QByteArray& b, TapeZones* zones) {
    tvcore::Alignment al = tvcore::alignReads(a, b, 1);
    const qint64 n = a.size(), m = b.size();
    // The tape runs from the first to the last frame both reads agree on that is not blank; before and
    // after, what is blank in each read is leader, and the frames not blank that touch the tape belong to
    // it (a first frame dropped or changed).
    qint64 za = -1, zb = -1, ta = -1, tb = -1;
    for (qsizetype k = 0; k <= al.hunks.size(); ++k) {
        const Run r = agreeingRun(al.hunks, k, n);
        if (r.len <= 0) continue;
        const qint64 x = firstNonBlank(a, r.a, r.a + r.len);
        if (x < r.a + r.len) {
            za = x;
            zb = r.b + (x - r.a);
            break;
        }
    }
    if (za < 0) {
        if (zones) *zones = {0, n, 0, m, false};
        return al; // nothing to align the leaders against
    }
    for (qsizetype k = al.hunks.size(); k >= 0; --k) {
        const Run r = agreeingRun(al.hunks, k, n);
        if (r.len <= 0) continue;
        const qint64 x = lastNonBlank(a, r.a, r.a + r.len);
        if (x > r.a) {
            ta = x;
            tb = r.b + (x - r.a);
            break;
        }
    }
    qint64 ha = za, hb = zb, ea = ta, eb = tb;
    while (ha > 0 && a[ha - 1] != 0)
        --ha;
    while (hb > 0 && b[hb - 1] != 0)
        --hb;
    while (ea < n && a[ea] != 0)
        ++ea;
    while (eb < m && b[eb] != 0)
        ++eb;
    if (zones) *zones = {ha, ea, hb, eb, true};
    // A few leader frames on each side go with the tape's ends when they are aligned, so that a damaged
    // leader frame beside the tape reads as a change rather than as a frame added to the tape.
    constexpr qint64 kContext = 8;
    const qint64 before = qMin(kContext, qMin(ha, hb));
    ha -= before;
    hb -= before;
    const qint64 after = qMin(kContext, qMin(n - ea, m - eb));
    ea += after;
    eb += after;

    QList<DiffHunk> out;
    // The leading leaders paired from the tape outward; what one read has beyond the other's start is one
    // addition at the very start.
    const qint64 lead = qMin(ha, hb);
    appendHunk(out, {0, ha - lead, 0, hb - lead});
    pair(out, a, ha - lead, b, hb - lead, lead);
    // The tape itself, its ends aligned on their own; a drop or addition there moves to the earliest place
    // it can take, as everywhere on the tape.
    // Each list of hunks is as long as the reads' differences (a read of 16 MiB with worn holes has some
    // hundred thousand): reserved once, and dropped as soon as the next is made.
    QList<DiffHunk> tape;
    tape.reserve(al.hunks.size() + 16);
    alignPart(tape, a, ha, za, b, hb, zb);
    for (const DiffHunk& h : al.hunks)
        if (h.aStart >= za && h.aStart + h.aLen <= ta && h.bStart >= zb && h.bStart + h.bLen <= tb)
            appendHunk(tape, h);
    al.hunks = QList<DiffHunk>();
    alignPart(tape, a, ta, ea, b, tb, eb);
    tvcore::normalizeIndels(tape, a, b, 1, ha, hb);
    // The leaders' ends and the tape were aligned apart: a drop taken at one and paid back at the other
    // is seen only now.
    if (tvcore::polishAlignment(tape, a, b, 1, ha, ea)) tvcore::normalizeIndels(tape, a, b, 1, ha, hb);
    out.reserve(out.size() + tape.size() + 16);
    for (const DiffHunk& h : tape)
        appendHunk(out, h);
    tape = QList<DiffHunk>();
    const qint64 trail = qMin(n - ea, m - eb);
    pair(out, a, ea, b, eb, trail);
    appendHunk(out, {ea + trail, n - ea - trail, eb + trail, m - eb - trail});
    al.hunks = out;
    return al;
}

TapeComparison compareTapes(const QByteArray& a, const QByteArray& b) {
    TapeComparison c;
    TapeZones z;
    c.alignment = alignTapes(a, b, &z);
    const qint64 n = a.size(), m = b.size();
    if (!z.found) {
        // No frame in common: the leaders are the blank frames at the ends of each read.
        const TapeBody ba = tapeBody(a), bb = tapeBody(b);
        z = {ba.start, ba.end, bb.start, bb.end, false};
    }
    c.startA = z.leadA;
    c.startB = z.leadB;
    c.endA = n - z.trailA;
    c.endB = m - z.trailB;
    c.framesA = z.trailA - z.leadA;
    c.framesB = z.trailB - z.leadB;
    for (const DiffHunk& h : c.alignment.hunks) {
        DiffHunk shown = h;
        if (!h.isChange()) {
            // An addition at either end is leader as far as it is blank; the rest of it is shown.
            const bool inA = h.aLen > 0;
            const QByteArray& f = inA ? a : b;
            qint64 from = inA ? h.aStart : h.bStart;
            qint64 len = inA ? h.aLen : h.bLen;
            if ((h.aStart == 0 && h.bStart == 0) || (h.aStart + h.aLen == n && h.bStart + h.bLen == m)) {
                const qint64 end = from + len;
                from = firstNonBlank(f, from, end);
                len = lastNonBlank(f, from, end) - from;
            }
            if (len == 0) continue;
            if (inA) {
                shown.aStart = from;
                shown.aLen = len;
            } else {
                shown.bStart = from;
                shown.bLen = len;
            }
        }
        c.hunks.append(shown);
        const bool lead = shown.aStart + shown.aLen <= z.leadA && shown.bStart + shown.bLen <= z.leadB;
        const bool trail = shown.aStart >= z.trailA && shown.bStart >= z.trailB;
        c.inLeader.append(lead || trail);
    }
    return c;
}

QStringList describeComparison(const TapeComparison& c, const QByteArray& a, const QByteArray& b,
                               int maxLines) {
    QStringList lines;
    qint64 onlyA = 0, onlyB = 0, changed = 0;
    for (qsizetype k = 0; k < c.hunks.size(); ++k) {
        const DiffHunk& h = c.hunks[k];
        const QString leader = c.inLeader.value(k) ? QStringLiteral(" in the leader") : QString();
        QString what;
        if (h.bLen == 0) {
            onlyA += h.aLen;
            what = QStringLiteral("only in A%1: %2").arg(leader, hexFrames(a, h.aStart, h.aLen));
        } else if (h.aLen == 0) {
            onlyB += h.bLen;
            what = QStringLiteral("only in B%1: %2").arg(leader, hexFrames(b, h.bStart, h.bLen));
        } else {
            changed += h.aLen;
            what = QStringLiteral("changed%1: %2 -> %3")
                       .arg(leader, hexFrames(a, h.aStart, h.aLen), hexFrames(b, h.bStart, h.bLen));
        }
        if (k < maxLines) lines << QStringLiteral("A %1 B %2: %3").arg(h.aStart).arg(h.bStart).arg(what);
    }
    if (c.hunks.size() > maxLines)
        lines << QStringLiteral("... and %1 more differences").arg(c.hunks.size() - maxLines);
    if (c.alignment.unaligned > 0)
        lines << QStringLiteral(
                     "too different to align: from A %1 on, %2 frames could only be set side by side "
                     "by position; the differences there are not faults of one read")
                     .arg(c.alignment.firstUnalignedA)
                     .arg(c.alignment.unaligned);
    if (c.startA || c.endA || c.startB || c.endB)
        lines << QStringLiteral("leaders: A %1 blank frames before the tape and %2 after, B %3 and %4")
                     .arg(c.startA)
                     .arg(c.endA)
                     .arg(c.startB)
                     .arg(c.endB);
    if (c.identical()) {
        lines << QStringLiteral("identical: %1 frames").arg(c.framesA);
    } else {
        lines << QStringLiteral("different: %1 places; %2 frames of A changed, %3 only in A, %4 only in B")
                     .arg(c.hunks.size())
                     .arg(changed)
                     .arg(onlyA)
                     .arg(onlyB);
    }
    return lines;
}

QString checksummedFormat(const QList<QByteArray>& reads) {
    for (const QByteArray& read : reads) {
        const QString key = recognizeFormat(read);
        if (key.isEmpty()) continue;
        if (checkFormat(read, key).hasChecksum) return key;
    }
    return QString();
}

QStringList checksummedFormatKeys() {
    QStringList keys;
    for (const FormatChecker& c : formatCheckers())
        if (c.check(QByteArray()).hasChecksum) keys << QLatin1String(c.key);
    return keys;
}

namespace {

// Where frame pos of A stands in B by the hunks of their alignment: inside a change, the frame beside it;
// inside a drop, where B goes on; after an addition at pos, past the added frames.
qint64 mapThrough(const QList<DiffHunk>& hunks, qint64 pos) {
    qint64 delta = 0;
    for (const DiffHunk& h : hunks) {
        if (h.aStart > pos) break;
        if (h.aStart + h.aLen <= pos) {
            delta = (h.bStart + h.bLen) - (h.aStart + h.aLen);
            continue;
        }
        return h.bStart + qMin(pos - h.aStart, h.bLen);
    }
    return pos + delta;
}

// Where the stretch of A that ends before frame end (exclusive) ends in B: one past where its last frame
// stands, or, when B lacks that frame, where B goes on.
qint64 mapEnd(const QList<DiffHunk>& hunks, qint64 end) {
    const qint64 last = end - 1;
    qint64 delta = 0;
    for (const DiffHunk& h : hunks) {
        if (h.aStart > last) break;
        if (h.aStart + h.aLen <= last) {
            delta = (h.bStart + h.bLen) - (h.aStart + h.aLen);
            continue;
        }
        if (h.bLen == 0) return h.bStart;
        return h.bStart + qMin(last - h.aStart, h.bLen - 1) + 1;
    }
    return last + delta + 1;
}

// One read's verifying block, placed in the image.
struct Candidate {
    qint64 start, end; // in the image
    int read;
    QString block;
    QByteArray frames;
};

// Takes, for every block the reads' checksums can decide, the one version that verifies: the image is
// rebuilt from left to right, and the places without a majority inside a decided block leave the list.
void decideByChecksum(TapeMerge& m, const QList<QByteArray>& reads, const QString& key) {
    QList<Candidate> candidates;
    for (int k = 0; k < reads.size(); ++k) {
        const FormatReport report = checkFormat(reads[k], key);
        if (!report.holds) continue;
        const QList<DiffHunk> hunks = alignTapes(reads[k], m.image).hunks;
        for (const FormatBlock& b : report.blocks) {
            if (!b.ok || b.end <= b.start) continue;
            const qint64 start = mapThrough(hunks, b.start);
            const qint64 end = mapEnd(hunks, b.end);
            if (start < 0 || end > m.image.size() || end <= start) continue;
            candidates.append({start, end, k, b.name, reads[k].mid(b.start, b.end - b.start)});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.start < y.start; });

    // The blocks of the image that verify, by where they start.
    QSet<qint64> imageOk;
    for (const FormatBlock& b : checkFormat(m.image, key).blocks)
        if (b.ok) imageOk.insert(b.start);

    QByteArray image;
    image.reserve(m.image.size());
    QList<tvcore::NoMajority> left;
    qint64 copied = 0;  // frames of the old image dealt with
    qsizetype next = 0; // first place without a majority not yet dealt with
    auto keepPlacesBefore = [&](qint64 end, qint64 shift) {
        while (next < m.noMajority.size() && m.noMajority[next].record < end) {
            tvcore::NoMajority n = m.noMajority[next++];
            n.record += shift;
            left.append(n);
        }
    };
    for (qsizetype i = 0; i < candidates.size();) {
        // The candidates that overlap one another decide one stretch of the image together.
        qsizetype j = i + 1;
        qint64 end = candidates[i].end;
        while (j < candidates.size() && candidates[j].start < end)
            end = qMax(end, candidates[j++].end);
        const Candidate& first = candidates[i];
        bool agree = first.start >= copied;
        for (qsizetype k = i + 1; k < j && agree; ++k)
            agree = candidates[k].start == first.start && candidates[k].end == first.end &&
                    candidates[k].frames == first.frames;
        if (!agree) {
            i = j;
            continue; // versions that differ yet both verify: the checksum cannot choose
        }
        // The places without a majority the block holds. At its edges, frames some reads have and others
        // lack are the block's only when they are its own first or last frames (the image lacked them):
        // blank frames beside a block belong to the gap, which no checksum covers.
        keepPlacesBefore(first.start, image.size() - copied);
        const bool resized = first.frames.size() != first.end - first.start;
        QList<qsizetype> ours;
        QSet<qint64> records;
        qsizetype k = next;
        for (; k < m.noMajority.size() && m.noMajority[k].record <= first.end; ++k) {
            const tvcore::NoMajority& n = m.noMajority[k];
            const bool gap = std::any_of(n.variants.cbegin(), n.variants.cend(),
                                         [](const tvcore::Variant& v) { return v.value.isEmpty(); });
            const bool atStart = n.record == first.start, atEnd = n.record == first.end;
            if (atEnd && !gap) break; // the frame after the block
            bool own = !gap || (!atStart && !atEnd);
            if (!own && resized)
                own = std::any_of(n.variants.cbegin(), n.variants.cend(), [&](const tvcore::Variant& v) {
                    return !v.value.isEmpty() &&
                           (atStart ? first.frames.startsWith(v.value) : first.frames.endsWith(v.value));
                });
            if (!own) continue;
            ours.append(k);
            records.insert(n.record);
        }
        // A strict majority is stronger evidence than a sum of 8 or 12 bits, which two faults can keep as it
        // was: the block's version is taken only where it differs from the image at places without a
        // majority, and nowhere else.
        bool fits = !ours.isEmpty();
        if (fits) {
            const QByteArray old = m.image.mid(first.start, first.end - first.start);
            QList<DiffHunk> hunks = tvcore::alignRecords(old, first.frames, 1);
            tvcore::normalizeIndels(hunks, old, first.frames, 1);
            for (const DiffHunk& h : hunks) {
                if (h.aLen == 0) fits = records.contains(first.start + h.aStart);
                for (qint64 p = h.aStart; fits && p < h.aStart + h.aLen; ++p)
                    fits = records.contains(first.start + p);
                if (!fits) break;
            }
        }
        if (!fits) {
            // The majority's version of the block fails while a read's verifies: said, not decided.
            if (ours.isEmpty() && !imageOk.contains(first.start) &&
                m.image.mid(first.start, first.end - first.start) != first.frames) {
                ChecksumDecision d;
                d.block = first.block;
                d.start = first.start + (image.size() - copied);
                d.end = first.end + (image.size() - copied);
                for (qsizetype c = i; c < j; ++c)
                    d.reads.append(candidates[c].read);
                m.checksumConflicts.append(d);
            }
            i = j;
            continue;
        }
        image.append(m.image.constData() + copied, first.start - copied);
        const qint64 newStart = image.size();
        const qint64 newEnd = newStart + first.frames.size();
        for (; next < k; ++next) {
            if (ours.contains(next)) continue;
            tvcore::NoMajority n = m.noMajority[next];
            n.record = n.record == first.start ? newStart : newEnd;
            left.append(n);
        }
        ChecksumDecision d;
        d.block = first.block;
        d.start = newStart;
        d.end = newEnd;
        for (qsizetype c = i; c < j; ++c)
            d.reads.append(candidates[c].read);
        m.byChecksum.append(d);
        image.append(first.frames);
        copied = first.end;
        i = j;
    }
    const qint64 shift = image.size() - copied;
    image.append(m.image.constData() + copied, m.image.size() - copied);
    keepPlacesBefore(std::numeric_limits<qint64>::max(), shift);
    m.image = image;
    m.noMajority = left;
    // Named as verify names the image's blocks, not as each read numbered its own.
    const FormatReport final = checkFormat(m.image, key);
    for (QList<ChecksumDecision>* list : {&m.byChecksum, &m.checksumConflicts})
        for (ChecksumDecision& d : *list)
            for (const FormatBlock& b : final.blocks)
                if (b.start == d.start) d.block = b.name;
}

} // namespace

TapeMerge mergeTapes(const QList<QByteArray>& reads) {
    TapeMerge m;
    tvcore::MergeOptions options;
    options.blankEndsAreLeader = true;
    options.align = [](const QByteArray& ref, const QByteArray& read) { return alignTapes(ref, read); };
    tvcore::MergeResult r = tvcore::mergeRecords(reads, 1, 1, options);
    m.image = r.merged;
    m.disagreements = r.disagreements;
    m.noMajority = r.noMajority;
    m.tooDifferent = r.tooDifferent;
    m.unalignedAt = r.unalignedAt;
    if (m.tooDifferent >= 0) return m;
    // Recognised once, on the voted image: a read's own faults can hide its format, the image's fewer.
    m.format = recognizeFormat(m.image);
    if (m.disagreements == 0 || m.format.isEmpty()) return m;
    if (!checkFormat(m.image, m.format).hasChecksum) return m;
    m.checksumFormat = m.format;
    decideByChecksum(m, reads, m.checksumFormat);
    return m;
}

QString describeNoMajority(const tvcore::NoMajority& n) {
    return tvcore::describeVariants(QString::number(n.record), n.variants,
                                    [](const QByteArray& v) { return QString::fromLatin1(v.toHex(' ')); });
}

} // namespace tape
