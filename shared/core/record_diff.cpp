#include "record_diff.h"

#include <cstring>
#include <vector>

namespace tvcore {

namespace {

using Same = std::function<bool(qint64, qint64)>;

// Collects the alignment as hunks: runs of deletions and insertions between two agreeing runs become one.
class HunkBuilder {
public:
    void equal(qint64 a, qint64 b, qint64 len) {
        if (len <= 0) return;
        close();
        m_nextA = a + len;
        m_nextB = b + len;
    }
    void remove(qint64 a, qint64 len) { edit(a, len, true); }
    void insert(qint64 b, qint64 len) { edit(b, len, false); }
    QList<DiffHunk> finish() {
        close();
        return std::move(m_hunks);
    }

private:
    void edit(qint64 at, qint64 len, bool inA) {
        if (len <= 0) return;
        if (!m_open) {
            m_open = true;
            m_cur = {m_nextA, 0, m_nextB, 0};
        }
        if (inA) {
            m_cur.aLen += len;
            m_nextA = at + len;
        } else {
            m_cur.bLen += len;
            m_nextB = at + len;
        }
    }
    void close() {
        if (m_open) m_hunks.append(m_cur);
        m_open = false;
    }
    QList<DiffHunk> m_hunks;
    DiffHunk m_cur;
    bool m_open = false;
    qint64 m_nextA = 0;
    qint64 m_nextB = 0;
};

class Myers {
public:
    Myers(const Same& same, HunkBuilder& out)
        : m_same(same), m_out(out), m_vf(size_t(2 * kDiffCostLimit + 3)), m_vb(size_t(2 * kDiffCostLimit + 3)) {}

    // Aligns A[a0, a1) with B[b0, b1), emitting in order. The right part of each split is handled by the
    // loop, the left by recursion, so that the stack stays shallow even on long chains of splits.
    void run(qint64 a0, qint64 a1, qint64 b0, qint64 b1) {
        for (;;) {
            qint64 p = 0;
            while (a0 + p < a1 && b0 + p < b1 && m_same(a0 + p, b0 + p))
                ++p;
            m_out.equal(a0, b0, p);
            a0 += p;
            b0 += p;
            qint64 s = 0;
            while (a1 - s > a0 && b1 - s > b0 && m_same(a1 - s - 1, b1 - s - 1))
                ++s;
            const qint64 n = a1 - s - a0;
            const qint64 m = b1 - s - b0;
            if (n == 0 || m == 0) {
                m_out.remove(a0, n);
                m_out.insert(b0, m);
                m_out.equal(a1 - s, b1 - s, s);
                return;
            }
            Split sp = middle(a0, b0, n, m);
            if (sp.cost <= 1) {
                // One insertion or deletion with both sides non-empty after the trimming: find it directly.
                qint64 i = 0;
                while (i < n && i < m && m_same(a0 + i, b0 + i))
                    ++i;
                m_out.equal(a0, b0, i);
                if (n > m)
                    m_out.remove(a0 + i, n - m);
                else
                    m_out.insert(b0 + i, m - n);
                m_out.equal(a0 + i + (n > m ? n - m : 0), b0 + i + (m > n ? m - n : 0), qMin(n, m) - i);
                m_out.equal(a1 - s, b1 - s, s);
                return;
            }
            run(a0, a0 + sp.x, b0, b0 + sp.y);
            m_out.equal(a0 + sp.x, b0 + sp.y, sp.u - sp.x);
            // The common suffix trimmed above comes back as the tail of the right part.
            a0 += sp.u;
            b0 += sp.v;
        }
    }

private:
    struct Split {
        qint64 x, y, u, v; // the middle snake from (x, y) to (u, v), relative to the part
        qint64 cost;
    };

    // The middle snake of the part of n records of A from a0 and m of B from b0 (both > 0, first and last
    // records differing). vf[k]: furthest x on diagonal k = x - y from the start; vb[c]: furthest distance
    // back from the end on diagonal c = (n - x) - (m - y).
    Split middle(qint64 a0, qint64 b0, qint64 n, qint64 m) {
        const qint64 delta = n - m;
        const bool odd = (delta & 1) != 0;
        const qint64 off = kDiffCostLimit + 1;
        auto F = [&](qint64 k) -> qint64& { return m_vf[size_t(k + off)]; };
        auto B = [&](qint64 c) -> qint64& { return m_vb[size_t(c + off)]; };
        F(1) = 0;
        B(1) = 0;
        const qint64 maxD = (n + m + 1) / 2;
        for (qint64 d = 0; d <= maxD && d <= kDiffCostLimit; ++d) {
            for (qint64 k = -d; k <= d; k += 2) {
                qint64 x = (k == -d || (k != d && F(k - 1) < F(k + 1))) ? F(k + 1) : F(k - 1) + 1;
                qint64 y = x - k;
                const qint64 sx = x, sy = y;
                while (x < n && y < m && m_same(a0 + x, b0 + y)) {
                    ++x;
                    ++y;
                }
                F(k) = x;
                const qint64 c = delta - k;
                if (odd && c >= -(d - 1) && c <= d - 1 && x + B(c) >= n) return {sx, sy, x, y, 2 * d - 1};
            }
            for (qint64 c = -d; c <= d; c += 2) {
                qint64 u = (c == -d || (c != d && B(c - 1) < B(c + 1))) ? B(c + 1) : B(c - 1) + 1;
                qint64 v = u - c;
                const qint64 su = u, sv = v;
                while (u < n && v < m && m_same(a0 + n - u - 1, b0 + m - v - 1)) {
                    ++u;
                    ++v;
                }
                B(c) = u;
                const qint64 k = delta - c;
                if (!odd && k >= -d && k <= d && F(k) + u >= n)
                    return {n - u, m - v, n - su, m - sv, 2 * d};
            }
        }
        // Too many differences in this part for an exact search within the bounded arrays: split at the
        // furthest point the forward search reached (it lies strictly inside the part, since the searches
        // would have met had it reached the end).
        const qint64 d = kDiffCostLimit;
        qint64 x = 0, y = 0;
        for (qint64 k = -d; k <= d; k += 2) {
            const qint64 fx = F(k);
            const qint64 fy = fx - k;
            if (fx <= n && fy >= 0 && fy <= m && fx + fy > x + y) {
                x = fx;
                y = fy;
            }
        }
        if (x + y == 0) x = 1; // cannot happen after kDiffCostLimit steps, but never loop forever
        return {x, y, x, y, 2 * kDiffCostLimit + 2};
    }

    const Same& m_same;
    HunkBuilder& m_out;
    std::vector<qint64> m_vf;
    std::vector<qint64> m_vb;
};

} // namespace

QList<DiffHunk> alignRecords(qint64 n, qint64 m, const std::function<bool(qint64, qint64)>& same) {
    HunkBuilder out;
    Myers(same, out).run(0, n, 0, m);
    QList<DiffHunk> hunks = out.finish();
    // A frame doubled in a run of equal frames can be aligned at any copy. Every insertion or deletion is
    // moved to the earliest place it can take, so that several reads aligned with one reference all show
    // the same fault at the same place and their votes meet. At least one agreeing record stays between
    // two hunks.
    qint64 prevA = 0;
    for (DiffHunk& h : hunks) {
        if (h.aLen == 0 || h.bLen == 0) {
            while (h.aStart - prevA >= 2 &&
                   (h.bLen == 0 ? same(h.aStart + h.aLen - 1, h.bStart - 1)
                                : same(h.aStart - 1, h.bStart + h.bLen - 1))) {
                --h.aStart;
                --h.bStart;
            }
        }
        prevA = h.aStart + h.aLen;
    }
    return hunks;
}

QList<DiffHunk> alignRecords(const QByteArray& a, const QByteArray& b, int recordBytes) {
    const qint64 r = qMax(1, recordBytes);
    const char* pa = a.constData();
    const char* pb = b.constData();
    if (r == 1)
        return alignRecords(a.size(), b.size(), [pa, pb](qint64 i, qint64 j) { return pa[i] == pb[j]; });
    return alignRecords(a.size() / r, b.size() / r, [pa, pb, r](qint64 i, qint64 j) {
        return std::memcmp(pa + i * r, pb + j * r, size_t(r)) == 0;
    });
}

namespace {

// What one read has at the first read's record p, and in the gap before it, found by walking its hunks
// as p grows. Between two hunks there is always at least one agreeing record, so only the current hunk
// matters.
class ReadCursor {
public:
    ReadCursor(const QByteArray& read, QList<DiffHunk> hunks, qint64 r)
        : m_read(&read), m_hunks(std::move(hunks)), m_r(r) {}

    // Records this read has in the gap before the first read's record p (empty: none).
    QByteArray insertedBefore(qint64 p) {
        advance(p);
        if (m_h < m_hunks.size()) {
            const DiffHunk& k = m_hunks[m_h];
            if (k.aStart + k.aLen == p && k.bLen > k.aLen)
                return m_read->mid((k.bStart + k.aLen) * m_r, (k.bLen - k.aLen) * m_r);
        }
        return QByteArray();
    }

    // This read's record in place of the first read's record p: the same (*same true), another (its
    // bytes) or none (empty, *same false).
    QByteArray at(qint64 p, bool* same) {
        advance(p);
        if (m_h < m_hunks.size()) {
            const DiffHunk& k = m_hunks[m_h];
            if (p >= k.aStart && p < k.aStart + k.aLen) {
                *same = false;
                const qint64 o = p - k.aStart;
                return o < k.bLen ? m_read->mid((k.bStart + o) * m_r, m_r) : QByteArray();
            }
        }
        *same = true;
        return QByteArray();
    }

private:
    void advance(qint64 p) {
        while (m_h < m_hunks.size() && m_hunks[m_h].aStart + m_hunks[m_h].aLen < p)
            ++m_h;
    }
    const QByteArray* m_read;
    QList<DiffHunk> m_hunks;
    qint64 m_r;
    qsizetype m_h = 0;
};

// Which value most of the given ones agree on, when more than half do; -1 when none does.
int majority(const QList<QByteArray>& values) {
    for (int i = 0; i < values.size(); ++i) {
        int count = 0;
        for (const QByteArray& v : values)
            if (v == values[i]) ++count;
        if (2 * count > values.size()) return i;
    }
    return -1;
}

} // namespace

MergeResult mergeRecords(const QList<QByteArray>& reads, int recordBytes, int unitBytes) {
    MergeResult result;
    if (reads.isEmpty()) return result;
    const qint64 r = qMax(1, recordBytes);
    const int unit = qBound(1, unitBytes, int(r));
    const int units = int(r / unit);
    const QByteArray& first = reads.first();
    const qint64 n = first.size() / r;
    std::vector<ReadCursor> cursors;
    cursors.reserve(size_t(reads.size()));
    for (qsizetype i = 1; i < reads.size(); ++i)
        cursors.emplace_back(reads[i], alignRecords(first, reads[i], int(r)), r);
    const int voters = int(reads.size());

    auto outRecords = [&] { return qint64(result.merged.size()) / r; };
    for (qint64 p = 0; p <= n; ++p) {
        // The gap before record p: what each read has there, as whole runs of records.
        QList<QByteArray> gap{QByteArray()};
        bool gapDiffers = false;
        for (ReadCursor& c : cursors) {
            gap << c.insertedBefore(p);
            if (!gap.last().isEmpty()) gapDiffers = true;
        }
        if (gapDiffers) {
            ++result.disagreements;
            // More than half the reads must have the same number of records here; their records are then
            // voted unit by unit among those reads.
            QList<QByteArray> lengths;
            for (const QByteArray& g : gap)
                lengths << QByteArray::number(g.size());
            const int lenWinner = majority(lengths);
            if (lenWinner < 0) {
                result.noMajority.append({outRecords(), -1});
            } else if (!gap[lenWinner].isEmpty()) {
                QList<QByteArray> same;
                for (const QByteArray& g : gap)
                    if (g.size() == gap[lenWinner].size()) same << g;
                QByteArray run = same.first();
                for (qint64 rec = 0; rec < run.size() / r; ++rec) {
                    for (int u = 0; u < units; ++u) {
                        QList<QByteArray> vals;
                        for (const QByteArray& g : same)
                            vals << g.mid(rec * r + u * unit, unit);
                        const int w = majority(vals);
                        if (w < 0)
                            result.noMajority.append({outRecords() + rec, u});
                        else
                            run.replace(rec * r + u * unit, unit, vals[w]);
                    }
                }
                result.merged += run;
            }
        }
        if (p == n) break;

        // Record p of the first read, and what each other read has in its place.
        const QByteArray mine = first.mid(p * r, r);
        QList<QByteArray> present{mine};
        int missing = 0;
        for (ReadCursor& c : cursors) {
            bool same = false;
            const QByteArray theirs = c.at(p, &same);
            if (same)
                present << mine;
            else if (theirs.isNull())
                ++missing;
            else
                present << theirs;
        }
        bool differs = missing > 0;
        for (const QByteArray& v : present)
            if (v != mine) differs = true;
        if (differs) ++result.disagreements;
        if (2 * missing > voters) continue; // most reads do not have it: a frame or card doubled by the first
        const bool keptByMajority = 2 * qsizetype(present.size()) > voters;
        if (!keptByMajority) result.noMajority.append({outRecords(), -1});
        QByteArray rec = mine;
        for (int u = 0; u < units && differs; ++u) {
            QList<QByteArray> vals;
            for (const QByteArray& v : present)
                vals << v.mid(u * unit, unit);
            const int w = majority(vals);
            if (w < 0)
                result.noMajority.append({outRecords(), u});
            else
                rec.replace(u * unit, unit, vals[w]);
        }
        result.merged += rec;
    }
    return result;
}

} // namespace tvcore
