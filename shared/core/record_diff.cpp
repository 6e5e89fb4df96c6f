#include "record_diff.h"

#include <QHash>

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace tvcore {

namespace {

// What a difference costs: a changed record is the reader's usual fault, a dropped or added one rarer.
// Counting a drop or an addition as four thirds of a change keeps a run of changes in damaged data from
// being explained as a shift and makes a changed record cheaper than a drop and an addition, while a drop
// and an addition three or more records apart still cost less than the changes between them; no number
// of changes costs exactly a drop and an addition, so the two never tie.
constexpr quint32 kChangeCost = 3;
constexpr quint32 kIndelCost = 4;

qint64 hunkCost(const DiffHunk& h) {
    return h.isChange() ? kChangeCost * h.aLen : kIndelCost * (h.aLen + h.bLen);
}
// Regions up to this many cells (records of A times records of B) are aligned exactly.
constexpr qint64 kExactCells = qint64(1) << 20;
// Windows tried, in turn, to find the way back to agreement after a difference.
constexpr int kWindows[] = {16, 64, 256, 1024};
// How far a tie between two equally cheap ways back is looked into: far enough to see the end of a leader
// or of a long run of one code, where a changed frame and an added one cost the same at first.
constexpr int kLongRun = 1 << 20;

quint64 hashRecord(const char* p, int r) {
    quint64 h = 1469598103934665603ull;
    for (int i = 0; i < r; ++i) {
        h ^= quint8(p[i]);
        h *= 1099511628211ull;
    }
    return h ^ (h >> 29);
}

// A read as records, with a key per record (the byte itself for frames, a hash for cards).
struct Records {
    Records(const QByteArray& bytes, int recordBytes)
        : p(bytes.constData()), r(recordBytes), n(bytes.size() / recordBytes) {
        if (r > 1) {
            keys.resize(size_t(n));
            for (qint64 i = 0; i < n; ++i)
                keys[size_t(i)] = hashRecord(p + i * r, r);
        }
    }
    quint64 key(qint64 i) const { return r == 1 ? quint64(quint8(p[i])) : keys[size_t(i)]; }
    const char* p;
    int r;
    qint64 n;
    std::vector<quint64> keys;
};

struct Anchor {
    qint64 a;
    qint64 b;
};

class Aligner {
    friend bool tvcore::polishAlignment(QList<DiffHunk>&, const QByteArray&, const QByteArray&, int, qint64,
                                        qint64);

public:
    Aligner(const Records& a, const Records& b)
        : A(a), B(b), m_budget(64 * (a.n + b.n) + (qint64(1) << 22)) {}

    Alignment run() {
        qint64 a0 = 0, b0 = 0, a1 = A.n, b1 = B.n;
        const qint64 p = forward(a0, b0, a1, b1);
        a0 += p;
        b0 += p;
        const qint64 s = backward(a0, b0, a1, b1);
        a1 -= s;
        b1 -= s;
        walk(a0, a1, b0, b1);
        normalize();
        // Drops and additions moved to the start of their runs may now stand side by side.
        if (polish()) normalize();
        return std::move(m_out);
    }

private:
    bool eq(qint64 i, qint64 j) const {
        if (A.r == 1) return A.p[i] == B.p[j];
        return A.keys[size_t(i)] == B.keys[size_t(j)] &&
               std::memcmp(A.p + i * A.r, B.p + j * B.r, size_t(A.r)) == 0;
    }
    // What reading record i of A as record j of B costs: nothing when they agree; for cards, a card that
    // differs in a few columns is cheaper to take as changed than one that differs everywhere, so that a
    // damaged card pairs with its own original rather than with a neighbour.
    quint32 changeCost(qint64 i, qint64 j) const {
        if (eq(i, j)) return 0;
        if (A.r <= 2) return kChangeCost;
        const char* x = A.p + i * A.r;
        const char* y = B.p + j * B.r;
        int differing = 0;
        for (int u = 0; u + 1 < A.r; u += 2)
            if (x[u] != y[u] || x[u + 1] != y[u + 1]) ++differing;
        return differing * 8 <= A.r / 2 ? 1 : kChangeCost;
    }

    // Agreeing records from (i, j) forward, within the limits.
    qint64 forward(qint64 i, qint64 j, qint64 a1, qint64 b1) const {
        const qint64 len = qMin(a1 - i, b1 - j);
        qint64 t = 0;
        if (A.r == 1) {
            while (t + 8 <= len) {
                quint64 x, y;
                std::memcpy(&x, A.p + i + t, 8);
                std::memcpy(&y, B.p + j + t, 8);
                if (x != y) break;
                t += 8;
            }
        }
        while (t < len && eq(i + t, j + t))
            ++t;
        return t;
    }
    // Agreeing records backward from (a1, b1), not below (a0, b0).
    qint64 backward(qint64 a0, qint64 b0, qint64 a1, qint64 b1) const {
        const qint64 len = qMin(a1 - a0, b1 - b0);
        qint64 t = 0;
        while (t < len && eq(a1 - t - 1, b1 - t - 1))
            ++t;
        return t;
    }

    void add(qint64 a, qint64 aLen, qint64 b, qint64 bLen) {
        appendHunk(m_sink ? *m_sink : m_out.hunks, {a, aLen, b, bLen});
    }

    // Whether the records at i and j, which differ, are one changed record with nothing else to decide: the
    // next kIsolated records agree on this diagonal, neither a drop nor an addition here would bring the
    // reads back in step, and A's records ahead repeat with no short period (a run, where any pairing
    // agrees as well). Worn media give mostly such faults; the windows are kept for the rest.
    static constexpr qint64 kIsolated = 16;
    bool isolatedChange(qint64 i, qint64 j, qint64 a1, qint64 b1) const {
        if (i + 1 + kIsolated > a1 || j + 1 + kIsolated > b1) return false;
        if (eq(i + 1, j) || eq(i, j + 1)) return false;
        for (qint64 k = 1; k <= kIsolated; ++k)
            if (!eq(i + k, j + k)) return false;
        for (qint64 period = 1; period <= kIsolated / 2; ++period) {
            bool repeats = true;
            for (qint64 k = i + 1; repeats && k + period <= i + kIsolated; ++k)
                repeats = A.key(k) == A.key(k + period);
            if (repeats) return false;
        }
        return true;
    }

    // Aligns A[i, a1) with B[j, b1).
    void walk(qint64 i, qint64 a1, qint64 j, qint64 b1) {
        for (;;) {
            const qint64 e = forward(i, j, a1, b1);
            i += e;
            j += e;
            if (i == a1 || j == b1) {
                add(i, a1 - i, j, 0);
                add(i, 0, j, b1 - j);
                return;
            }
            if ((a1 - i) * (b1 - j) <= kExactCells) {
                exact(i, a1, j, b1);
                return;
            }
            if (isolatedChange(i, j, a1, b1)) {
                add(i, 1, j, 1);
                ++i, ++j;
                continue;
            }
            if (resync(&i, &j, a1, b1)) continue;
            // No way back within the windows: go to the next stretch both reads hold once.
            const Anchor* next = nextAnchor(i, j);
            if (next && (next->a > a1 || next->b > b1)) next = nullptr;
            const qint64 p = next ? next->a : a1;
            const qint64 q = next ? next->b : b1;
            if ((p - i) * (q - j) <= kExactCells) {
                exact(i, p, j, q);
            } else {
                const qint64 both = qMin(p - i, q - j);
                if (m_out.firstUnalignedA < 0) m_out.firstUnalignedA = i;
                m_out.unaligned += qMax(p - i, q - j);
                add(i, both, j, both);
                add(i + both, p - i - both, j + both, 0);
                add(i + both, 0, j + both, q - j - both);
            }
            if (!next) return;
            i = p;
            j = q;
        }
    }

    // The edit distance table of A[i, i+wa) against B[j, j+wb) in m_dp, row by row of wb+1.
    void table(qint64 i, qint64 j, qint64 wa, qint64 wb) {
        const qint64 w = wb + 1;
        m_dp.resize(size_t((wa + 1) * w));
        quint32* d = m_dp.data();
        for (qint64 y = 0; y <= wb; ++y)
            d[y] = quint32(y) * kIndelCost;
        for (qint64 x = 1; x <= wa; ++x) {
            quint32* row = d + x * w;
            const quint32* up = row - w;
            row[0] = quint32(x) * kIndelCost;
            for (qint64 y = 1; y <= wb; ++y) {
                const quint32 diag = up[y - 1] + changeCost(i + x - 1, j + y - 1);
                row[y] = qMin(diag, qMin(up[y], row[y - 1]) + kIndelCost);
            }
        }
    }

    // Emits the cheapest path of the table from (0, 0) to (x, y), changes preferred over a drop and an
    // addition where both cost the same, as far as it goes within `limit` records of both reads together.
    // Answers where it stopped, as (records of A << 32) | records of B.
    qint64 trace(qint64 i, qint64 j, qint64 wb, qint64 x, qint64 y, qint64 limit) {
        const qint64 w = wb + 1;
        const quint32* d = m_dp.data();
        m_ops.clear();
        while (x > 0 || y > 0) {
            const quint32 c = d[x * w + y];
            if (x > 0 && y > 0) {
                const quint32 change = changeCost(i + x - 1, j + y - 1);
                if (d[(x - 1) * w + y - 1] + change == c) {
                    m_ops.push_back(change == 0 ? 'M' : 'S');
                    --x;
                    --y;
                    continue;
                }
            }
            if (x > 0 && d[(x - 1) * w + y] + kIndelCost == c) {
                m_ops.push_back('D');
                --x;
            } else {
                m_ops.push_back('I');
                --y;
            }
        }
        qint64 dx = 0, dy = 0;
        for (auto it = m_ops.rbegin(); it != m_ops.rend() && dx + dy < limit; ++it) {
            switch (*it) {
            case 'M':
                ++dx, ++dy;
                break;
            case 'S':
                add(i + dx++, 1, j + dy++, 1);
                break;
            case 'D':
                add(i + dx++, 1, j + dy, 0);
                break;
            default:
                add(i + dx, 0, j + dy++, 1);
                break;
            }
        }
        return (dx << 32) | dy;
    }

    void exact(qint64 a0, qint64 a1, qint64 b0, qint64 b1) {
        if (a1 == a0 || b1 == b0) {
            add(a0, a1 - a0, b0, 0);
            add(a0, 0, b0, b1 - b0);
            return;
        }
        table(a0, b0, a1 - a0, b1 - b0);
        trace(a0, b0, b1 - b0, a1 - a0, b1 - b0, (a1 - a0) + (b1 - b0));
    }

    // Agreeing records from (i, j), up to kLongRun; reaching the end of both reads counts as more.
    int agreeing(qint64 i, qint64 j, qint64 a1, qint64 b1) const {
        const qint64 limit = qMin<qint64>(kLongRun, qMin(a1 - i, b1 - j));
        const qint64 t = forward(i, j, i + limit, j + limit);
        if (t == limit && i + t == a1 && j + t == b1) return kLongRun + 1;
        return int(t);
    }

    // Records that differ among the next kAhead from (i, j) on their diagonal.
    int ahead(qint64 i, qint64 j, qint64 a1, qint64 b1) const {
        constexpr qint64 kAhead = 16;
        const qint64 len = qMin(kAhead, qMin(a1 - i, b1 - j));
        int d = 0;
        for (qint64 t = 0; t < len; ++t)
            if (!eq(i + t, j + t)) ++d;
        return d;
    }

    // From a difference at (i, j): the cheapest path across a window, of which the first half is taken
    // (the rest is looked at again from there, with the next window). Judging a path by where it stands at
    // the far side of the window, rather than by the first agreement it reaches, keeps repetitive data
    // from being read as a shift where a read merely has many changed records. A window whose cheapest
    // path is mostly differences is widened; when the widest is too, the reads are not alike here.
    bool resync(qint64* pi, qint64* pj, qint64 a1, qint64 b1) {
        const qint64 i = *pi, j = *pj;
        for (int w : kWindows) {
            const qint64 wa = qMin<qint64>(w, a1 - i);
            const qint64 wb = qMin<qint64>(w, b1 - j);
            if (m_budget < (wa + 1) * (wb + 1)) return false;
            m_budget -= (wa + 1) * (wb + 1);
            table(i, j, wa, wb);
            const qint64 cols = wb + 1;
            const bool endA = wa == a1 - i, endB = wb == b1 - j;
            if (endA && endB) {
                trace(i, j, wb, wa, wb, wa + wb);
                *pi = a1;
                *pj = b1;
                return true;
            }
            // The far side of the window: its last row and column. Where a read ends inside the window,
            // what is left of the other is added to the cost.
            qint64 bx = -1, by = -1;
            quint64 bc = ~0ull, braw = 0;
            int br = -1;
            // Elsewhere, at least as many drops or additions as the reads' remaining lengths differ by are
            // still to come: counting them now keeps a long run of one code from hiding where a frame went
            // (a change here and the drop at the run's end would otherwise look cheaper than the drop here).
            // What the next records beyond the window say is counted too, so that the drops still to come
            // are not all taken here, where they would leave the reads out of step.
            auto consider = [&](qint64 x, qint64 y) {
                quint64 raw = m_dp[size_t(x * cols + y)];
                if (endA && x == wa)
                    raw += quint64(b1 - j - y) * kIndelCost;
                else if (endB && y == wb)
                    raw += quint64(a1 - i - x) * kIndelCost;
                quint64 c = raw;
                if (!(endA && x == wa) && !(endB && y == wb)) {
                    c += quint64(qAbs((a1 - i - x) - (b1 - j - y))) * kIndelCost;
                    c += quint64(ahead(i + x, j + y, a1, b1)) * kChangeCost;
                }
                if (c > bc) return;
                const int rl = agreeing(i + x, j + y, a1, b1);
                bool better = c < bc || rl > br;
                if (c == bc && rl == br) {
                    const qint64 off = qAbs(x - y), boff = qAbs(bx - by);
                    better = off < boff || (off == boff && x + y > bx + by);
                }
                if (better) {
                    bx = x, by = y, bc = c, br = rl, braw = raw;
                }
            };
            for (qint64 y = 0; y <= wb; ++y)
                consider(wa, y);
            for (qint64 x = 0; x < wa; ++x)
                consider(x, wb);
            // Judged on the window's own differences, not on the drops still to come elsewhere.
            if (braw * 2 <= quint64(w) * kChangeCost) {
                const qint64 done = trace(i, j, wb, bx, by, qMax<qint64>(1, (bx + by) / 2));
                *pi = i + (done >> 32);
                *pj = j + (done & 0xffffffff);
                return true;
            }
            if (endA || endB) break; // the window held all that one read has left
        }
        return false;
    }

    // The windows see only so far: where one read is shorter overall, its drops can be taken early, in a
    // run of one code such as a leader, and paid back as additions further on, where a few changes were
    // all there was. A drop and an addition within kReach records of each other are aligned again exactly
    // over the stretch from one to the other, and the cheaper result kept.
    static constexpr qint64 kReach = 256;
    static constexpr qint64 kPolishCells = qint64(1) << 18;
    bool polish() { return polish(m_out.hunks, 0, A.n); }

    // hunks: an alignment of A and B from record fromA of A to record toA, where the reads agree outside
    // the hunks; what is polished stays within.
    bool polish(QList<DiffHunk>& hunks, qint64 fromA, qint64 toA) {
        if (A.r > 2) return false; // cards: a moved card is a drop and an addition far apart, rightly
        auto end = [&](qsizetype k) { return hunks[k].aStart + hunks[k].aLen; };
        auto isDrop = [&](qsizetype k) { return hunks[k].bLen == 0; };
        auto isAdd = [&](qsizetype k) { return hunks[k].aLen == 0; };
        QList<DiffHunk> out;
        qsizetype copied = 0;
        bool changed = false;
        for (qsizetype k = 0; k < hunks.size(); ++k) {
            if (!isDrop(k) && !isAdd(k)) continue;
            qsizetype e = k + 1;
            while (e < hunks.size() && hunks[e].aStart - end(k) <= kReach &&
                   !(isDrop(k) ? isAdd(e) : isDrop(e)))
                ++e;
            if (e == hunks.size() || hunks[e].aStart - end(k) > kReach) continue;
            const DiffHunk& first = hunks[k];
            const DiffHunk& last = hunks[e];
            constexpr qint64 kMargin = 8;
            const qint64 a0 = qMax(k > 0 ? end(k - 1) : fromA, first.aStart - kMargin);
            const qint64 b0 = first.bStart - (first.aStart - a0);
            const qint64 a1 = qMin(e + 1 < hunks.size() ? hunks[e + 1].aStart : toA, end(e) + kMargin);
            const qint64 b1 = last.bStart + last.bLen + (a1 - end(e));
            if ((a1 - a0 + 1) * (b1 - b0 + 1) > kPolishCells) continue;
            qint64 before = 0;
            for (qsizetype x = k; x <= e; ++x)
                before += hunkCost(hunks[x]);
            QList<DiffHunk> again;
            m_sink = &again;
            exact(a0, a1, b0, b1);
            m_sink = nullptr;
            qint64 after = 0;
            for (const DiffHunk& h : again)
                after += hunkCost(h);
            if (after >= before) continue;
            if (!changed) out.reserve(hunks.size());
            changed = true;
            while (copied < k)
                out.append(hunks[copied++]);
            for (const DiffHunk& h : again)
                appendHunk(out, h);
            copied = e + 1;
            k = e;
        }
        if (!changed) return false;
        while (copied < hunks.size())
            out.append(hunks[copied++]);
        hunks = std::move(out);
        return true;
    }

    // Sampled stretches of kmer records whose hash occurs once in a read, as (hash, position).
    std::vector<std::pair<quint64, qint64>> uniqueStretches(const Records& s, int k, quint64 mask) const {
        std::vector<std::pair<quint64, qint64>> out;
        if (s.n < k) return out;
        constexpr quint64 kBase = 0x9E3779B97F4A7C15ull;
        quint64 top = 1;
        for (int t = 0; t < k - 1; ++t)
            top *= kBase;
        quint64 h = 0;
        for (qint64 i = 0; i < s.n; ++i) {
            if (i >= k) h -= (s.key(i - k) + 1) * top;
            h = h * kBase + s.key(i) + 1;
            if (i + 1 < k) continue;
            const quint64 mixed = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull;
            if (((mixed >> 40) & mask) == 0) out.emplace_back(h, i + 1 - k);
        }
        std::sort(out.begin(), out.end());
        std::vector<std::pair<quint64, qint64>> once;
        for (size_t x = 0; x < out.size();) {
            size_t y = x;
            while (y < out.size() && out[y].first == out[x].first)
                ++y;
            if (y == x + 1) once.push_back(out[x]);
            x = y;
        }
        return once;
    }

    void buildAnchors() {
        m_anchorsBuilt = true;
        const int k = A.r == 1 ? 16 : 3;
        const quint64 mask = A.r == 1 ? 15 : 0;
        const auto sa = uniqueStretches(A, k, mask);
        const auto sb = uniqueStretches(B, k, mask);
        std::vector<Anchor> pairs;
        for (size_t x = 0, y = 0; x < sa.size() && y < sb.size();) {
            if (sa[x].first < sb[y].first) {
                ++x;
            } else if (sb[y].first < sa[x].first) {
                ++y;
            } else {
                bool real = true;
                for (int t = 0; t < k && real; ++t)
                    real = eq(sa[x].second + t, sb[y].second + t);
                if (real) pairs.push_back({sa[x].second, sb[y].second});
                ++x, ++y;
            }
        }
        std::sort(pairs.begin(), pairs.end(), [](const Anchor& l, const Anchor& r) { return l.a < r.a; });
        // The longest chain increasing in both reads (patience sorting with back links).
        std::vector<size_t> tails, back(pairs.size());
        for (size_t x = 0; x < pairs.size(); ++x) {
            auto it = std::lower_bound(tails.begin(), tails.end(), pairs[x].b,
                                       [&](size_t t, qint64 b) { return pairs[t].b < b; });
            back[x] = it == tails.begin() ? size_t(-1) : *(it - 1);
            if (it == tails.end())
                tails.push_back(x);
            else
                *it = x;
        }
        std::vector<Anchor> chain;
        for (size_t x = tails.empty() ? size_t(-1) : tails.back(); x != size_t(-1); x = back[x])
            chain.push_back(pairs[x]);
        std::reverse(chain.begin(), chain.end());
        m_anchors = std::move(chain);
    }

    const Anchor* nextAnchor(qint64 i, qint64 j) {
        if (!m_anchorsBuilt) buildAnchors();
        auto it = std::lower_bound(m_anchors.begin(), m_anchors.end(), i,
                                   [](const Anchor& x, qint64 v) { return x.a < v; });
        while (it != m_anchors.end() && (it->b < j || (it->a == i && it->b == j)))
            ++it;
        return it == m_anchors.end() ? nullptr : &*it;
    }

    void normalize() {
        normalizeIndels(m_out.hunks, QByteArray::fromRawData(A.p, A.n * A.r),
                        QByteArray::fromRawData(B.p, B.n * B.r), A.r);
    }

    const Records& A;
    const Records& B;
    qint64 m_budget;
    Alignment m_out;
    QList<DiffHunk>* m_sink = nullptr; // where add() puts hunks, when not in m_out
    std::vector<quint32> m_dp;
    std::vector<char> m_ops;
    bool m_anchorsBuilt = false;
    std::vector<Anchor> m_anchors;
};

} // namespace

void normalizeIndels(QList<DiffHunk>& hunks, const QByteArray& a, const QByteArray& b, int recordBytes,
                     qint64 fromA, qint64 fromB) {
    const qint64 r = qMax(1, recordBytes);
    auto same = [r](const QByteArray& x, qint64 i, qint64 k) {
        return std::memcmp(x.constData() + i * r, x.constData() + k * r, size_t(r)) == 0;
    };
    qint64 prevA = fromA, prevB = fromB;
    for (DiffHunk& h : hunks) {
        if (h.aStart < prevA || h.bStart < prevB) {
            prevA = qMax(prevA, h.aStart + h.aLen);
            prevB = qMax(prevB, h.bStart + h.bLen);
            continue;
        }
        if (h.bLen == 0) {
            while (h.aStart > prevA && h.bStart > prevB && same(a, h.aStart - 1, h.aStart + h.aLen - 1))
                --h.aStart, --h.bStart;
        } else if (h.aLen == 0) {
            while (h.aStart > prevA && h.bStart > prevB && same(b, h.bStart - 1, h.bStart + h.bLen - 1))
                --h.aStart, --h.bStart;
        }
        prevA = h.aStart + h.aLen;
        prevB = h.bStart + h.bLen;
    }
    // Joined in place, as appendHunk joins: a read's worth of hunks is not copied to do it.
    qsizetype w = 0;
    for (qsizetype i = 0; i < hunks.size(); ++i) {
        const DiffHunk h = hunks[i];
        if (h.aLen == 0 && h.bLen == 0) continue;
        if (w > 0) {
            DiffHunk& l = hunks[w - 1];
            const bool touches = l.aStart + l.aLen == h.aStart && l.bStart + l.bLen == h.bStart;
            const bool sameKind = (l.aLen == 0) == (h.aLen == 0) && (l.bLen == 0) == (h.bLen == 0);
            if (touches && sameKind) {
                l.aLen += h.aLen;
                l.bLen += h.bLen;
                continue;
            }
        }
        hunks[w++] = h;
    }
    hunks.resize(w);
}

void appendHunk(QList<DiffHunk>& hunks, const DiffHunk& h) {
    if (h.aLen == 0 && h.bLen == 0) return;
    if (!hunks.isEmpty()) {
        DiffHunk& l = hunks.last();
        const bool touches = l.aStart + l.aLen == h.aStart && l.bStart + l.bLen == h.bStart;
        const bool sameKind = (l.aLen == 0) == (h.aLen == 0) && (l.bLen == 0) == (h.bLen == 0);
        if (touches && sameKind) {
            l.aLen += h.aLen;
            l.bLen += h.bLen;
            return;
        }
    }
    hunks.append(h);
}

Alignment alignReads(const QByteArray& a, const QByteArray& b, int recordBytes) {
    const int r = qMax(1, recordBytes);
    const Records ra(a, r), rb(b, r);
    return Aligner(ra, rb).run();
}

bool polishAlignment(QList<DiffHunk>& hunks, const QByteArray& a, const QByteArray& b, int recordBytes,
                     qint64 fromA, qint64 toA) {
    const int r = qMax(1, recordBytes);
    const Records ra(a, r), rb(b, r);
    return Aligner(ra, rb).polish(hunks, fromA, toA);
}

namespace {

// What one read has at each record of the reference, and in the gap before it, found by walking its
// hunks as the position grows.
class ReadCursor {
public:
    ReadCursor(const QByteArray& read, QList<DiffHunk> hunks, qint64 r)
        : m_read(&read), m_hunks(std::move(hunks)), m_r(r) {}

    // The first reference position at or after p where this read has anything but agreement.
    qint64 nextEvent(qint64 p) {
        advance(p);
        return m_h < m_hunks.size() ? qMax(p, m_hunks[m_h].aStart) : std::numeric_limits<qint64>::max();
    }

    // Records this read has in the gap before reference record p (empty: none).
    QByteArray insertedBefore(qint64 p) {
        advance(p);
        if (m_h < m_hunks.size()) {
            const DiffHunk& k = m_hunks[m_h];
            if (k.aLen == 0 && k.aStart == p) return m_read->mid(k.bStart * m_r, k.bLen * m_r);
        }
        return QByteArray();
    }

    // Whether this read has records in the gap before reference record p.
    bool addsBefore(qint64 p) {
        advance(p);
        return m_h < m_hunks.size() && m_hunks[m_h].aLen == 0 && m_hunks[m_h].aStart == p;
    }

    // For records of one byte, this read's record in place of reference record p: the byte (mine where
    // it agrees), or -1 for none.
    int byteAt(qint64 p, int mine) {
        advance(p);
        qsizetype h = m_h;
        if (h < m_hunks.size() && m_hunks[h].aLen == 0 && m_hunks[h].aStart == p) ++h;
        if (h < m_hunks.size()) {
            const DiffHunk& k = m_hunks[h];
            if (p >= k.aStart && p < k.aStart + k.aLen)
                return k.bLen > 0 ? quint8(m_read->at(k.bStart + p - k.aStart)) : -1;
        }
        return mine;
    }

    // This read's record in place of reference record p: agreement (*same true), another record (its
    // bytes) or none (empty, *same false).
    QByteArray at(qint64 p, bool* same) {
        advance(p);
        qsizetype h = m_h;
        if (h < m_hunks.size() && m_hunks[h].aLen == 0 && m_hunks[h].aStart == p) ++h;
        if (h < m_hunks.size()) {
            const DiffHunk& k = m_hunks[h];
            if (p >= k.aStart && p < k.aStart + k.aLen) {
                *same = false;
                return k.bLen > 0 ? m_read->mid((k.bStart + p - k.aStart) * m_r, m_r) : QByteArray();
            }
        }
        *same = true;
        return QByteArray();
    }

private:
    void advance(qint64 p) {
        while (m_h < m_hunks.size()) {
            const DiffHunk& k = m_hunks[m_h];
            if (k.aLen == 0 ? k.aStart < p : k.aStart + k.aLen <= p)
                ++m_h;
            else
                break;
        }
    }
    const QByteArray* m_read;
    QList<DiffHunk> m_hunks;
    qint64 m_r;
    qsizetype m_h = 0;
};

bool isBlank(const QByteArray& v) {
    for (char c : v)
        if (c != 0) return false;
    return true;
}

// The votes of all the reads on one thing: each read's value (empty: absent).
struct Tally {
    // The value more than half of the reads give, or -1; *variants lists every value and its readers.
    static int strict(const QList<QByteArray>& values, QList<Variant>* variants) {
        variants->clear();
        for (int i = 0; i < values.size(); ++i) {
            bool found = false;
            for (Variant& v : *variants)
                if (v.value == values[i]) {
                    v.reads << i;
                    found = true;
                    break;
                }
            if (!found) variants->append({values[i], {i}});
        }
        for (int k = 0; k < variants->size(); ++k)
            if (2 * (*variants)[k].reads.size() > values.size()) return k;
        return -1;
    }
};

// Where a vote left a place undecided, another result it could have given: the bytes at offset (len of
// them) of the result replaced by each of values.
struct Alternative {
    qsizetype offset;
    qsizetype len;
    QList<QByteArray> values;
};

class Vote {
public:
    // repair: whether places left without a majority are looked at again with the reads paired otherwise
    // (off in the votes that look); alternatives, when given, receives what each such place could have held.
    Vote(const QList<QByteArray>& reads, const QByteArray& ref, const QList<Alignment>& alignments, qint64 r,
         int unit, const MergeOptions& options, bool repair = true,
         std::vector<Alternative>* alternatives = nullptr)
        : m_reads(reads), m_alignments(alignments), m_ref(ref), m_r(r), m_unit(unit), m_units(int(r / unit)),
          m_options(options), m_n(int(reads.size())), m_repair(repair), m_alternatives(alternatives) {
        const qint64 records = ref.size() / r;
        m_bodyStart = 0;
        while (m_bodyStart < records && isBlank(ref.mid(m_bodyStart * r, r)))
            ++m_bodyStart;
        m_bodyEnd = records;
        while (m_bodyEnd > m_bodyStart && isBlank(ref.mid((m_bodyEnd - 1) * r, r)))
            --m_bodyEnd;
    }

    // Votes; *superset receives every record that any read has, voted where a majority decides, as the
    // reference the reads are aligned with again.
    void run(MergeResult* out, QByteArray* superset) {
        m_out = out;
        m_super = superset;
        // Both grow to about the reference's size: reserved at once rather than doubled on the way.
        m_out->merged.reserve(m_ref.size() + m_ref.size() / 64 + m_r);
        m_super->reserve(m_ref.size() + m_ref.size() / 64 + m_r);
        pass();
        if (!m_repair || m_undecided.empty()) return;
        findRepairs();
        if (m_windows.empty()) return;
        // Voted again from the start, the repaired stretches taken as decided: what the first vote wrote
        // elsewhere is written the same.
        const int passes = m_out->passes;
        *m_out = MergeResult();
        m_out->passes = passes;
        m_out->merged.reserve(m_ref.size() + m_ref.size() / 64 + m_r);
        m_super->resize(0);
        m_pendingEnd.clear();
        m_undecided.clear();
        pass();
    }

private:
    void pass() {
        m_cursors.clear();
        for (int k = 0; k < m_n; ++k)
            m_cursors.emplace_back(m_reads[k], m_alignments[k].hunks, m_r);
        size_t window = 0;
        const qint64 n = m_ref.size() / m_r;
        end(0, true);
        qint64 p = 0;
        while (p < n) {
            qint64 next = n;
            for (ReadCursor& c : m_cursors)
                next = qMin(next, c.nextEvent(p));
            if (window < m_windows.size()) {
                const Window& w = m_windows[window];
                if (p == w.lo) {
                    // Every read agrees around the stretch, so nothing stands in the gaps at its ends.
                    m_out->merged += w.merged;
                    *m_super += w.merged;
                    m_out->disagreements += w.disagreements;
                    p = w.hi + 1;
                    ++window;
                    continue;
                }
                next = qMin(next, w.lo);
            }
            if (next > p) {
                // Every read agrees with the reference up to the next hunk.
                m_out->merged.append(m_ref.constData() + p * m_r, (next - p) * m_r);
                m_super->append(m_ref.constData() + p * m_r, (next - p) * m_r);
                p = next;
                continue;
            }
            if (p > 0) gap(p);
            if (!decidedByte(p)) record(p);
            ++p;
        }
        if (n > 0) end(n, false);
    }

    qint64 image() const { return m_out->merged.size() / m_r; }

    // The units of one record, each decided by the reads that hold values; values lists every read's
    // version of the record (empty: absent). base is what the result takes where no majority decides.
    QByteArray units(const QList<QByteArray>& values, QByteArray base, bool report, qsizetype at) {
        QList<QByteArray> unitValues(values.size());
        QList<Variant> variants;
        for (int u = 0; u < m_units; ++u) {
            bool allSame = true;
            for (int k = 0; k < values.size(); ++k) {
                unitValues[k] = values[k].isEmpty() ? QByteArray() : values[k].mid(u * m_unit, m_unit);
                if (unitValues[k] != unitValues[0]) allSame = false;
            }
            if (allSame) {
                base.replace(u * m_unit, m_unit, unitValues[0]);
                continue;
            }
            const int w = Tally::strict(unitValues, &variants);
            if (w >= 0 && !variants[w].value.isEmpty()) {
                base.replace(u * m_unit, m_unit, variants[w].value);
            } else if (report) {
                m_out->noMajority.append({image(), u, variants});
                if (m_alternatives) {
                    Alternative alt{at + u * m_unit, m_unit, {}};
                    for (const Variant& v : variants)
                        if (!v.value.isEmpty()) alt.values << v.value;
                    m_alternatives->push_back(alt);
                }
            }
        }
        return base;
    }

    // A tape's frame, where a strict majority of the reads holds one value: voted without the lists the
    // general vote builds (a long read's differences are counted in hundreds of thousands). Answers
    // false, having done nothing, for anything else.
    bool decidedByte(qint64 p) {
        constexpr int kMaxReads = 16;
        if (m_r != 1 || m_n > kMaxReads) return false;
        const int mine = quint8(m_ref[p]);
        int values[kMaxReads];
        int present = 0;
        bool differs = false;
        for (int k = 0; k < m_n; ++k) {
            values[k] = m_cursors[size_t(k)].byteAt(p, mine);
            present += values[k] >= 0 ? 1 : 0;
            differs = differs || values[k] != mine;
        }
        int winner = -1;
        if (!differs) {
            winner = mine;
        } else {
            if (2 * present <= m_n) return false;
            for (int k = 0; k < m_n && winner < 0; ++k) {
                if (values[k] < 0) continue;
                int count = 0;
                for (int x = 0; x < m_n; ++x)
                    count += values[x] == values[k] ? 1 : 0;
                if (2 * count > m_n) winner = values[k];
            }
            if (winner < 0) return false;
            ++m_out->disagreements;
        }
        m_out->merged += char(winner);
        *m_super += char(winner);
        return true;
    }

    // Reference record p: kept when more than half of the reads have it, each unit voted.
    void record(qint64 p) {
        const QByteArray mine = m_ref.mid(p * m_r, m_r);
        QList<QByteArray> values;
        int present = 0;
        bool differs = false;
        for (ReadCursor& c : m_cursors) {
            bool same = false;
            QByteArray theirs = c.at(p, &same);
            if (same) theirs = mine;
            if (!theirs.isEmpty()) ++present;
            if (theirs != mine) differs = true;
            values << theirs;
        }
        if (present == 0) return; // a record of the reference that no read has
        if (!differs) {
            m_out->merged += mine;
            *m_super += mine;
            return;
        }
        ++m_out->disagreements;
        bool keep = 2 * present > m_n;
        const bool split = 2 * present == m_n;
        if (split) {
            // Whether the record is there at all is undecided: that is the place reported, once.
            keep = !values[0].isEmpty();
            const bool leader =
                m_options.blankEndsAreLeader && isBlank(mine) && (p < m_bodyStart || p >= m_bodyEnd);
            if (!leader) {
                QList<Variant> variants;
                Tally::strict(values, &variants);
                m_out->noMajority.append({image(), -1, variants});
                m_undecided.push_back(p);
                if (m_alternatives) {
                    Alternative alt{m_out->merged.size(), keep ? m_r : 0, {}};
                    for (const Variant& v : variants)
                        alt.values << v.value;
                    m_alternatives->push_back(alt);
                }
            }
        }
        if (!keep) {
            *m_super += values[0].isEmpty() ? plurality(values) : values[0];
            return;
        }
        const qsizetype flagged = m_out->noMajority.size();
        const QByteArray rec =
            units(values, values[0].isEmpty() ? plurality(values) : values[0], !split, m_out->merged.size());
        if (m_out->noMajority.size() > flagged) m_undecided.push_back(p);
        m_out->merged += rec;
        *m_super += rec;
    }

    // Records the reads have in the gap before reference record p, inside the read: a strict majority of
    // the reads must agree on how many there are, then each is voted unit by unit among all the reads.
    void gap(qint64 p) {
        bool adds = false;
        for (ReadCursor& c : m_cursors)
            adds = adds || c.addsBefore(p);
        if (!adds) return;
        QList<QByteArray> runs;
        for (ReadCursor& c : m_cursors)
            runs << c.insertedBefore(p);
        ++m_out->disagreements;
        QList<QByteArray> lengths;
        for (const QByteArray& g : runs)
            lengths << QByteArray::number(g.size() / m_r);
        QList<Variant> variants;
        const int w = Tally::strict(lengths, &variants);
        qint64 count;
        const bool undecided = w < 0;
        const qsizetype flagged = m_out->noMajority.size();
        if (undecided) {
            // Not even how many: report what each read has there, keep the first read's.
            QList<Variant> what;
            Tally::strict(runs, &what);
            m_out->noMajority.append({image(), -1, what});
            count = runs[0].size() / m_r;
            if (m_alternatives) {
                Alternative alt{m_out->merged.size(), count * m_r, {}};
                for (const Variant& v : what)
                    alt.values << v.value;
                m_alternatives->push_back(alt);
            }
        } else {
            count = variants[w].value.toLongLong();
        }
        QByteArray voted;
        for (qint64 rec = 0; rec < count; ++rec) {
            QList<QByteArray> values;
            for (const QByteArray& g : runs)
                values << (g.size() / m_r == count ? g.mid(rec * m_r, m_r) : QByteArray());
            const QByteArray base = values[0].isEmpty() ? plurality(values) : values[0];
            voted += units(values, base, !undecided, m_out->merged.size() + voted.size());
        }
        if (m_out->noMajority.size() > flagged) m_undecided.push_back(p);
        m_out->merged += voted;
        *m_super += voted.isEmpty() ? longestRun(runs) : voted;
    }

    // The records some reads have beyond the reference's first (before) or last record: each place counted
    // from the reference outward, kept when more than half of the reads reach it.
    void end(qint64 p, bool before) {
        QList<QByteArray> runs;
        qint64 longest = 0;
        for (ReadCursor& c : m_cursors) {
            runs << c.insertedBefore(p);
            longest = qMax(longest, runs.last().size() / m_r);
        }
        if (longest == 0) return;
        ++m_out->disagreements;
        QByteArray kept, beyond; // beyond: what fewer reads have further out, for the next reference
        bool keeping = true;
        for (qint64 k = 0; k < longest; ++k) {
            QList<QByteArray> values;
            int present = 0;
            for (const QByteArray& g : runs) {
                const qint64 len = g.size() / m_r;
                if (k < len) {
                    values << g.mid((before ? len - 1 - k : k) * m_r, m_r);
                    ++present;
                } else {
                    values << QByteArray();
                }
            }
            if (!keeping) {
                beyond += plurality(values);
                continue;
            }
            bool keep = 2 * present > m_n;
            const bool split = 2 * present == m_n;
            if (split) {
                bool blank = m_options.blankEndsAreLeader;
                for (const QByteArray& v : values)
                    blank = blank && isBlank(v);
                keep = !values[0].isEmpty();
                if (!blank) {
                    QList<Variant> variants;
                    Tally::strict(values, &variants);
                    m_pendingEnd.append({k, -1, variants});
                }
            }
            if (!keep) { // further out, fewer reads still
                keeping = false;
                beyond += plurality(values);
                continue;
            }
            const QByteArray base = values[0].isEmpty() ? plurality(values) : values[0];
            const qsizetype flagged = m_out->noMajority.size();
            // Leaders are not looked at again: what lies beyond the last record every read agrees on has no
            // margin to pair the reads within.
            std::vector<Alternative>* alternatives = std::exchange(m_alternatives, nullptr);
            const QByteArray rec = units(values, base, !split, 0);
            m_alternatives = alternatives;
            // Places found here are numbered once the run's length is known.
            for (qsizetype f = flagged; f < m_out->noMajority.size(); ++f)
                m_pendingEnd.append({k, m_out->noMajority[f].unit, m_out->noMajority[f].variants});
            m_out->noMajority.resize(flagged);
            kept += rec;
        }
        const qint64 keptRecords = kept.size() / m_r;
        const qint64 at = image();
        QByteArray reach = kept + beyond;
        if (before) {
            QByteArray reversed;
            for (qint64 k = keptRecords - 1; k >= 0; --k)
                reversed += kept.mid(k * m_r, m_r);
            kept = reversed;
            reversed.clear();
            for (qint64 k = reach.size() / m_r - 1; k >= 0; --k)
                reversed += reach.mid(k * m_r, m_r);
            reach = reversed;
        }
        std::sort(m_pendingEnd.begin(), m_pendingEnd.end(), [&](const NoMajority& x, const NoMajority& y) {
            const qint64 px = before ? keptRecords - 1 - x.record : x.record;
            const qint64 py = before ? keptRecords - 1 - y.record : y.record;
            return px < py || (px == py && x.unit < y.unit);
        });
        for (NoMajority& f : m_pendingEnd) {
            f.record = at + (before ? qMax<qint64>(0, keptRecords - 1 - f.record) : f.record);
            m_out->noMajority.append(f);
        }
        m_pendingEnd.clear();
        m_out->merged += kept;
        *m_super += reach;
    }

    static QByteArray longestRun(const QList<QByteArray>& runs) {
        QByteArray l;
        for (const QByteArray& g : runs)
            if (g.size() > l.size()) l = g;
        return l;
    }

    static QByteArray plurality(const QList<QByteArray>& values) {
        QList<Variant> variants;
        Tally::strict(values, &variants);
        int best = -1;
        for (int k = 0; k < variants.size(); ++k)
            if (!variants[k].value.isEmpty() &&
                (best < 0 || variants[k].reads.size() > variants[best].reads.size()))
                best = k;
        return best < 0 ? QByteArray() : variants[best].value;
    }

    // ---- Places without a majority, looked at again ----------------------------------------------------
    //
    // Where a read lacks a record beside others that differ, the aligner may pair its records one place
    // off from where the others would, at no cost to it: a dropped frame set beside a changed one, or a
    // drop anywhere within another read's burst. The vote then finds no majority where the tape has one.
    // Such a place is looked at again within a stretch that every read agrees on at both ends: the
    // stretch is voted once against each read's own version of it. Of the votes that decide everything,
    // the one that explains the reads with the fewest faults is taken, and only when it needs strictly
    // fewer than every other version: each read's own, each other vote's, and every value a vote left
    // undecided could have taken. Where two readings of the reads are equally cheap the place stays listed:
    // which is right, the reads cannot tell.

    struct Window {
        qint64 lo; // reference records lo..hi, with the records the reads have between them
        qint64 hi;
        QByteArray merged;
        qint64 disagreements;
    };
    // Records of every read's agreement on each side of a stretch, and how far a stretch may reach.
    static constexpr qint64 kMargin = 2;
    static constexpr qint64 kMaxStretch = 256;

    // The first hunk of read k that touches reference record c or the gap after it.
    qsizetype firstHunkFrom(int k, qint64 c) const {
        const QList<DiffHunk>& hunks = m_alignments[k].hunks;
        return std::partition_point(
                   hunks.begin(), hunks.end(),
                   [c](const DiffHunk& h) { return h.aLen == 0 ? h.aStart < c : h.aStart + h.aLen <= c; }) -
               hunks.begin();
    }

    // Every read has reference record c as it is, with nothing added before or after it.
    bool quiet(qint64 c) const {
        for (int k = 0; k < m_n; ++k) {
            const QList<DiffHunk>& hunks = m_alignments[k].hunks;
            const qsizetype i = firstHunkFrom(k, c);
            if (i == hunks.size()) continue;
            const DiffHunk& h = hunks[i];
            if (h.aStart <= c) return false; // covers c, or adds before it
            if (h.aStart == c + 1 && h.aLen == 0) return false;
        }
        return true;
    }

    // Whether some read lacks a reference record lo..hi or has one more between them.
    bool dropsOrAdds(qint64 lo, qint64 hi) const {
        for (int k = 0; k < m_n; ++k) {
            const QList<DiffHunk>& hunks = m_alignments[k].hunks;
            for (qsizetype i = firstHunkFrom(k, lo); i < hunks.size() && hunks[i].aStart <= hi; ++i)
                if (!hunks[i].isChange()) return true;
        }
        return false;
    }

    // What read k has for reference records lo..hi and in the gaps between them.
    QByteArray segment(int k, qint64 lo, qint64 hi) const {
        const QList<DiffHunk>& hunks = m_alignments[k].hunks;
        const QByteArray& read = m_reads[k];
        QByteArray out;
        qint64 c = lo;
        for (qsizetype i = firstHunkFrom(k, lo); i < hunks.size() && hunks[i].aStart <= hi; ++i) {
            const DiffHunk& h = hunks[i];
            if (h.aStart > c) {
                out.append(m_ref.constData() + c * m_r, (h.aStart - c) * m_r);
                c = h.aStart;
            }
            if (h.aLen == 0) {
                if (h.aStart > lo) out.append(read.constData() + h.bStart * m_r, h.bLen * m_r);
                continue;
            }
            const qint64 from = qMax(lo, h.aStart), to = qMin(hi + 1, h.aStart + h.aLen);
            if (h.bLen > 0)
                out.append(read.constData() + (h.bStart + from - h.aStart) * m_r, (to - from) * m_r);
            c = to;
        }
        if (c <= hi) out.append(m_ref.constData() + c * m_r, (hi + 1 - c) * m_r);
        return out;
    }

    // What it takes to explain the reads from image: the alignment's cost, and the records changed,
    // dropped or added.
    struct Faults {
        qint64 cost = 0;
        qint64 records = 0;
        // Better on both counts: a result cheaper only by the weights, with as many faults, is one the
        // reads cannot tell from the other.
        bool fewerThan(const Faults& o) const { return cost < o.cost && records < o.records; }
    };
    Faults faults(const QByteArray& image, const QList<QByteArray>& segments) const {
        Faults f;
        for (const QByteArray& s : segments)
            for (const DiffHunk& h : alignReads(image, s, int(m_r)).hunks) {
                f.cost += hunkCost(h);
                f.records += h.isChange() ? h.aLen : h.aLen + h.bLen;
            }
        return f;
    }

    bool sameRecord(qint64 x, qint64 y) const {
        return std::memcmp(m_ref.constData() + x * m_r, m_ref.constData() + y * m_r, size_t(m_r)) == 0;
    }

    void findRepairs() {
        const qint64 n = m_ref.size() / m_r;
        qint64 done = -1; // the last reference record of the last stretch looked at
        for (const qint64 p : m_undecided) {
            if (p <= done) continue;
            // A margin is agreement at the end of a run: within a run of one record, agreement says nothing
            // of how the reads pair, for a drop or an addition can stand anywhere in it.
            qint64 lo = p - 1, hi = p + 1;
            for (qint64 run = 0; lo >= 0 && lo > done && p - lo <= kMaxStretch; --lo)
                if (!quiet(lo))
                    run = 0;
                else if (++run >= kMargin && !sameRecord(lo, lo + 1))
                    break;
            for (qint64 run = 0; hi < n && hi - p <= kMaxStretch; ++hi)
                if (!quiet(hi))
                    run = 0;
                else if (++run >= kMargin && !sameRecord(hi, hi - 1))
                    break;
            if (lo < 0 || lo <= done || p - lo > kMaxStretch || hi >= n || hi - p > kMaxStretch) continue;
            done = hi;
            if (!dropsOrAdds(lo, hi)) continue; // only changed records: no other pairing to try
            Window w{lo, hi, {}, 0};
            if (repair(&w)) m_windows.push_back(std::move(w));
        }
    }

    bool repair(Window* w) const {
        QList<QByteArray> segments;
        for (int k = 0; k < m_n; ++k)
            segments << segment(k, w->lo, w->hi);
        QList<QByteArray> others; // every other result the reads could be taken to give
        bool found = false;
        Faults best;
        MergeOptions plain;
        for (int k = 0; k < m_n; ++k) {
            if (segments.indexOf(segments[k]) < k) continue;
            QList<Alignment> alignments;
            for (const QByteArray& s : segments)
                alignments << alignReads(segments[k], s, int(m_r));
            MergeResult voted;
            QByteArray superset;
            std::vector<Alternative> alternatives;
            Vote(segments, segments[k], alignments, m_r, m_unit, plain, false, &alternatives)
                .run(&voted, &superset);
            if (!others.contains(segments[k])) others << segments[k];
            if (voted.noMajority.isEmpty()) {
                // A vote against a damaged version can decide wrongly too: of all that decide, the one
                // that explains the reads with the fewest faults.
                const Faults f = faults(voted.merged, segments);
                if (!found || f.cost < best.cost) {
                    if (found && !others.contains(w->merged)) others << w->merged;
                    found = true;
                    best = f;
                    w->merged = voted.merged;
                    w->disagreements = voted.disagreements;
                } else if (!others.contains(voted.merged)) {
                    others << voted.merged;
                }
                continue;
            }
            for (const Alternative& alt : alternatives)
                for (const QByteArray& v : alt.values) {
                    QByteArray other = voted.merged;
                    other.replace(alt.offset, alt.len, v);
                    if (!others.contains(other)) others << other;
                }
        }
        if (!found) return false;
        for (const QByteArray& other : others)
            if (other != w->merged && !best.fewerThan(faults(other, segments))) return false;
        return true;
    }

    const QList<QByteArray>& m_reads;
    const QList<Alignment>& m_alignments;
    const QByteArray& m_ref;
    const qint64 m_r;
    const int m_unit;
    const int m_units;
    const MergeOptions m_options;
    const int m_n;
    const bool m_repair;
    std::vector<Alternative>* m_alternatives;
    std::vector<qint64> m_undecided; // reference records where the vote found no majority
    std::vector<Window> m_windows;   // stretches decided again, in order
    std::vector<ReadCursor> m_cursors;
    qint64 m_bodyStart = 0;
    qint64 m_bodyEnd = 0;
    MergeResult* m_out = nullptr;
    QByteArray* m_super = nullptr;
    QList<NoMajority> m_pendingEnd;
};

} // namespace

MergeResult mergeRecords(const QList<QByteArray>& reads, int recordBytes, int unitBytes,
                         const MergeOptions& options) {
    MergeResult result;
    if (reads.isEmpty()) return result;
    const qint64 r = qMax(1, recordBytes);
    const int unit = qBound(1, unitBytes, int(r));
    QList<QByteArray> whole;
    for (const QByteArray& read : reads)
        whole << read.left(read.size() / r * r);
    constexpr int kMaxPasses = 4;
    constexpr size_t kPassSeed = 0x7a72766c;
    QByteArray ref = whole.first();
    size_t previous = 0; // hash of the last pass's result
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        // One alignment at a time: each holds a list of hunks as long as the read's differences, and two
        // of them beside the reads and the reference would take the merge beyond three times its input.
        QList<Alignment> alignments(whole.size());
        for (int k = pass == 0 ? 1 : 0; k < whole.size(); ++k)
            alignments[k] = options.align ? options.align(ref, whole[k]) : alignReads(ref, whole[k], int(r));
        for (int k = 0; k < whole.size(); ++k) {
            if (alignments[k].unaligned > 0) {
                result = MergeResult();
                result.tooDifferent = k;
                result.unalignedAt = alignments[k].firstUnalignedA;
                result.passes = pass + 1;
                return result;
            }
        }
        MergeResult voted;
        QByteArray superset;
        Vote(whole, ref, alignments, r, unit, options).run(&voted, &superset);
        voted.passes = pass + 1;
        const bool settled = pass > 0 && (qHash(voted.merged, kPassSeed) == previous || superset == ref);
        result = std::move(voted);
        if (settled) break;
        // Aligned again with everything any read has, each read's faults show as its own drops, additions
        // and changes against frames the others hold, however the first alignment paired them.
        ref = superset;
        // The next pass needs only to know whether its result is this one: a hash holds that in 8 bytes
        // where the result itself would stay beside the next one's as large as a read (and a digest made
        // for strangers' files took a tenth of a merge's time). Were two results ever to share a hash,
        // the merge would stop one pass early, with a result voted like any other.
        if (pass + 1 < kMaxPasses) {
            previous = qHash(result.merged, kPassSeed);
            result.merged = QByteArray();
        }
    }
    return result;
}

QString describeVariants(const QString& where, const QList<Variant>& variants,
                         const std::function<QString(const QByteArray&)>& show) {
    QStringList parts;
    for (const Variant& v : variants) {
        QStringList who;
        for (int k : v.reads)
            who << QString::number(k + 1);
        parts << QStringLiteral("%1 in %2 %3")
                     .arg(v.value.isEmpty() ? QStringLiteral("none") : show(v.value),
                          who.size() == 1 ? QStringLiteral("read") : QStringLiteral("reads"),
                          who.join(QStringLiteral(", ")));
    }
    return QStringLiteral("%1: %2").arg(where, parts.join(QStringLiteral("; ")));
}

} // namespace tvcore
