#include "compare.h"

namespace tape {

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

} // namespace

TapeBody tapeBody(const QByteArray& frames) {
    qint64 start = 0;
    qint64 end = frames.size();
    while (start < end && frames[start] == 0)
        ++start;
    while (end > start && frames[end - 1] == 0)
        --end;
    return {start, end};
}

TapeComparison compareTapes(const QByteArray& a, const QByteArray& b) {
    const TapeBody ba = tapeBody(a);
    const TapeBody bb = tapeBody(b);
    TapeComparison c;
    c.startA = ba.start;
    c.startB = bb.start;
    c.framesA = ba.end - ba.start;
    c.framesB = bb.end - bb.start;
    const char* pa = a.constData() + ba.start;
    const char* pb = b.constData() + bb.start;
    c.hunks = tvcore::alignRecords(c.framesA, c.framesB, [pa, pb](qint64 i, qint64 j) { return pa[i] == pb[j]; });
    return c;
}

QStringList describeDifferences(const TapeComparison& c, const QByteArray& a, const QByteArray& b,
                                int maxLines) {
    QStringList lines;
    qint64 onlyA = 0, onlyB = 0, changed = 0;
    for (const tvcore::DiffHunk& h : c.hunks) {
        const qint64 offA = c.startA + h.aStart;
        const qint64 offB = c.startB + h.bStart;
        QString what;
        if (h.bLen == 0) {
            onlyA += h.aLen;
            what = QStringLiteral("only in A: %1").arg(hexFrames(a, offA, h.aLen));
        } else if (h.aLen == 0) {
            onlyB += h.bLen;
            what = QStringLiteral("only in B: %1").arg(hexFrames(b, offB, h.bLen));
        } else {
            changed += qMax(h.aLen, h.bLen);
            what = QStringLiteral("changed: %1 -> %2").arg(hexFrames(a, offA, h.aLen), hexFrames(b, offB, h.bLen));
        }
        if (lines.size() < maxLines) lines << QStringLiteral("A %1 B %2: %3").arg(offA).arg(offB).arg(what);
    }
    if (c.hunks.size() > maxLines)
        lines << QStringLiteral("... and %1 more differences").arg(c.hunks.size() - maxLines);
    lines << QStringLiteral("different: %1 places; %2 frames only in A, %3 only in B, %4 changed")
                 .arg(c.hunks.size())
                 .arg(onlyA)
                 .arg(onlyB)
                 .arg(changed);
    return lines;
}

TapeMerge mergeTapes(const QList<QByteArray>& reads) {
    TapeMerge m;
    if (reads.isEmpty()) return m;
    QList<QByteArray> bodies;
    for (const QByteArray& r : reads) {
        const TapeBody b = tapeBody(r);
        bodies << r.mid(b.start, b.end - b.start);
    }
    const TapeBody first = tapeBody(reads.first());
    const tvcore::MergeResult merged = tvcore::mergeRecords(bodies, 1, 1);
    m.image = reads.first().left(first.start) + merged.merged + reads.first().mid(first.end);
    m.disagreements = merged.disagreements;
    for (const tvcore::NoMajority& n : merged.noMajority)
        if (m.noMajority.isEmpty() || m.noMajority.last() != first.start + n.record)
            m.noMajority << first.start + n.record;
    return m;
}

} // namespace tape
