#include "record_median.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace tvcore {

namespace {

// More reads than this are not searched together (the columns' choices grow as 2 to the number of reads).
constexpr int kMaxVersions = 12;

// The search over the versions' joint positions. A state is a position in every version at once, numbered
// in mixed radix; every move advances at least one version, so states are solved from the last one back.
class Median {
public:
    Median(const QList<QByteArray>& versions, int recordBytes) : m_n(int(versions.size())) {
        const qint64 r = qMax(1, recordBytes);
        // Records as symbols, numbered in the order of their bytes, so that "first in order" means bytes.
        std::map<QByteArray, int> order;
        for (const QByteArray& v : versions)
            for (qint64 i = 0; i + r <= v.size(); i += r)
                order.emplace(v.mid(i, r), 0);
        int id = 0;
        for (auto& [bytes, sym] : order) {
            sym = id++;
            m_records.push_back(bytes);
        }
        m_syms.resize(static_cast<size_t>(m_n));
        for (int k = 0; k < m_n; ++k) {
            const QByteArray& v = versions[k];
            for (qint64 i = 0; i + r <= v.size(); i += r)
                m_syms[size_t(k)].push_back(order.at(v.mid(i, r)));
        }
    }

    // The number of states, or -1 beyond limit.
    qint64 states(qint64 limit) {
        m_stride.assign(size_t(m_n), 0);
        qint64 total = 1;
        for (int k = 0; k < m_n; ++k) {
            m_stride[size_t(k)] = total;
            const qint64 len = qint64(m_syms[size_t(k)].size()) + 1;
            if (total > limit / len) return -1;
            total *= len;
        }
        m_total = total;
        return total;
    }

    MedianResult solve() {
        const unsigned full = (1u << m_n) - 1;
        m_strideSum.assign(size_t(full) + 1, 0);
        for (unsigned t = 1; t <= full; ++t) {
            const int low = std::countr_zero(t);
            m_strideSum[t] = m_strideSum[t & (t - 1)] + m_stride[size_t(low)];
        }
        m_f.assign(size_t(m_total), 0);
        std::vector<int> at(static_cast<size_t>(m_n)), sym(static_cast<size_t>(m_n));
        for (qint64 s = m_total - 2; s >= 0; --s) {
            const unsigned avail = decode(s, at.data(), sym.data());
            qint32 best = std::numeric_limits<qint32>::max();
            for (int k = 0; k < m_n; ++k)
                if (avail >> k & 1) best = qMin(best, 1 + m_f[size_t(s + m_stride[size_t(k)])]);
            // An image record in a column read by the versions of t: those that hold it read it, the
            // others of t read it changed, the rest drop it. Its best record is the one most of t hold.
            unsigned masks[kMaxVersions];
            const int g = groups(avail, sym.data(), masks);
            for (unsigned t = avail; t; t = (t - 1) & avail) {
                int most = 0;
                for (int x = 0; x < g; ++x)
                    most = qMax(most, std::popcount(t & masks[x]));
                best = qMin(best, m_n - most + m_f[size_t(s + m_strideSum[t])]);
            }
            m_f[size_t(s)] = best;
        }
        return walk();
    }

private:
    // Positions of state s in each version, their records (-1 past the end), and the versions not ended.
    unsigned decode(qint64 s, int* at, int* sym) const {
        unsigned avail = 0;
        for (int k = 0; k < m_n; ++k) {
            const std::vector<int>& v = m_syms[size_t(k)];
            at[k] = int((s / m_stride[size_t(k)]) % qint64(v.size() + 1));
            sym[k] = size_t(at[k]) < v.size() ? v[size_t(at[k])] : -1;
            if (sym[k] >= 0) avail |= 1u << k;
        }
        return avail;
    }
    // The versions holding each record that some version holds at state s, as masks.
    int groups(unsigned avail, const int* sym, unsigned* masks) const {
        int count = 0;
        for (unsigned u = avail; u; u &= u - 1) {
            const int k = std::countr_zero(u);
            int g = 0;
            while (g < count && sym[std::countr_zero(masks[g])] != sym[k])
                ++g;
            if (g == count) masks[count++] = 0;
            masks[g] |= 1u << k;
        }
        return count;
    }

    // Whether a move from s to w that costs cost faults keeps to a cheapest explanation.
    bool cheapest(qint64 s, qint64 w, int cost) const { return m_f[size_t(s)] == cost + m_f[size_t(w)]; }

    // The fewest image records of a cheapest explanation from each state to the end.
    void shortest() {
        m_len.assign(size_t(m_total), 0);
        std::vector<int> at(static_cast<size_t>(m_n)), sym(static_cast<size_t>(m_n));
        unsigned masks[kMaxVersions];
        for (qint64 s = m_total - 2; s >= 0; --s) {
            const unsigned avail = decode(s, at.data(), sym.data());
            qint32 best = std::numeric_limits<qint32>::max();
            for (int k = 0; k < m_n; ++k) {
                const qint64 w = s + m_stride[size_t(k)];
                if ((avail >> k & 1) && cheapest(s, w, 1)) best = qMin(best, m_len[size_t(w)]);
            }
            const int g = groups(avail, sym.data(), masks);
            for (unsigned t = avail; t; t = (t - 1) & avail) {
                int most = 0;
                for (int x = 0; x < g; ++x)
                    most = qMax(most, std::popcount(t & masks[x]));
                const qint64 w = s + m_strideSum[t];
                if (cheapest(s, w, m_n - most)) best = qMin(best, 1 + m_len[size_t(w)]);
            }
            m_len[size_t(s)] = best;
        }
    }

    // The states reached from set by cheapest moves: with hold < 0, versions adding records (to closure);
    // else the image holding record hold. With len >= 0, only states from which a cheapest explanation
    // still needs just len image records (before the move: len + 1 for a record held).
    void extend(const std::vector<qint64>& set, int hold, qint32 len, std::vector<qint64>* out) {
        ++m_epoch;
        out->clear();
        std::vector<int> at(static_cast<size_t>(m_n)), sym(static_cast<size_t>(m_n));
        auto put = [&](qint64 s) {
            if (m_mark[size_t(s)] == m_epoch || (len >= 0 && m_len[size_t(s)] != len)) return;
            m_mark[size_t(s)] = m_epoch;
            out->push_back(s);
        };
        if (hold < 0)
            for (qint64 s : set)
                put(s);
        for (size_t x = 0; x < (hold < 0 ? out->size() : set.size()); ++x) {
            const qint64 s = hold < 0 ? (*out)[x] : set[x];
            const unsigned avail = decode(s, at.data(), sym.data());
            if (hold < 0) {
                for (int k = 0; k < m_n; ++k)
                    if ((avail >> k & 1) && cheapest(s, s + m_stride[size_t(k)], 1))
                        put(s + m_stride[size_t(k)]);
                continue;
            }
            for (unsigned t = avail; t; t = (t - 1) & avail) {
                int same = 0;
                for (unsigned w = t; w; w &= w - 1)
                    same += sym[std::countr_zero(w)] == hold;
                if (same > 0 && cheapest(s, s + m_strideSum[t], m_n - same)) put(s + m_strideSum[t]);
            }
        }
    }

    // The records some version holds at the states of set, in order.
    std::vector<int> holds(const std::vector<qint64>& set) const {
        std::vector<int> at(static_cast<size_t>(m_n)), sym(static_cast<size_t>(m_n)), out;
        for (qint64 s : set) {
            decode(s, at.data(), sym.data());
            for (int k = 0; k < m_n; ++k)
                if (sym[size_t(k)] >= 0) out.push_back(sym[size_t(k)]);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // The cheapest images read off record by record. The one kept is the shortest, then the first by its
    // records' bytes: an order that does not change when the stretch is cut at another record the reads
    // all agree on, so that how the vote placed the stretch does not show in the result. Where another
    // cheapest image departs from it (ends, or holds another record), the place is a tie.
    MedianResult walk() {
        MedianResult out;
        out.faults = m_f[0];
        shortest();
        m_mark.assign(size_t(m_total), 0);
        m_epoch = 0;
        qint32 left = m_len[0];
        std::vector<qint64> all, kept, next;
        extend({0}, -1, -1, &all);
        extend({0}, -1, left, &kept);
        for (qint64 pos = 0;; ++pos) {
            const bool canEnd = std::find(all.begin(), all.end(), m_total - 1) != all.end();
            int ways = canEnd ? 1 : 0;
            for (int c : holds(all)) {
                extend(all, c, -1, &next);
                ways += next.empty() ? 0 : 1;
            }
            if (ways > 1) out.ties.append(pos);
            if (left == 0) break;
            int chosen = -1;
            for (int c : holds(kept)) {
                extend(kept, c, left - 1, &next);
                if (!next.empty()) {
                    chosen = c;
                    break;
                }
            }
            if (chosen < 0) break; // cannot be: a state of kept has a cheapest way on
            out.image += m_records[size_t(chosen)];
            --left;
            extend(next, -1, left, &kept);
            extend(all, chosen, -1, &next);
            extend(next, -1, -1, &all);
        }
        out.outcome = out.ties.isEmpty() ? MedianResult::Unique : MedianResult::Tied;
        return out;
    }

    const int m_n;
    std::vector<QByteArray> m_records;
    std::vector<std::vector<int>> m_syms;
    std::vector<qint64> m_stride;
    std::vector<qint64> m_strideSum;
    qint64 m_total = 0;
    std::vector<qint32> m_f;   // least faults from a state to the end of every version
    std::vector<qint32> m_len; // fewest image records of such an explanation
    std::vector<quint32> m_mark;
    quint32 m_epoch = 0;
};

} // namespace

MedianResult medianOf(const QList<QByteArray>& versions, int recordBytes, qint64 maxWork) {
    MedianResult out;
    const int n = int(versions.size());
    if (n == 0 || n > kMaxVersions) return out;
    // Checked before the records are numbered: a stretch far beyond the limit is not even read.
    const qint64 r = qMax(1, recordBytes);
    const qint64 limit = qMax<qint64>(1, maxWork / ((qint64(1) << n) * n));
    qint64 total = 1;
    for (const QByteArray& v : versions) {
        const qint64 len = v.size() / r + 1;
        if (total > limit / len) return out;
        total *= len;
    }
    Median m(versions, recordBytes);
    m.states(limit);
    return m.solve();
}

namespace {

// Records of agreement on both sides of a stretch where the reads differ, so that what the stretch is
// decided to be does not depend on how the reads pair beyond it.
constexpr qint64 kMedianMargin = 4;
// The work one stretch may take (states times moves), and all the stretches of one merge together: a
// merge of long reads with many faults meets thousands of stretches, and those beyond what is left are
// listed rather than searched, so that the merge stays about as fast as its alignments.
constexpr qint64 kMedianWork = qint64(1) << 24;
constexpr qint64 kMergeWork = qint64(1) << 25;
// How far a stretch reaches into a run of equal records to take all of it; a longer run is cut, which can
// only make a tie in it be listed at another place.
constexpr qint64 kMedianRunReach = 32;

struct Span {
    qint64 lo, hi; // records of the image's body
    bool indel;    // a read drops or adds records here
};

} // namespace

void certifyMerge(const QList<QByteArray>& reads, int recordBytes, bool blankEndsAreLeader,
                  const std::function<Alignment(const QByteArray&, const QByteArray&)>& align,
                  MergeResult* result) {
    const int n = int(reads.size());
    if (n == 0 || !result) return;
    const qint64 r = qMax(1, recordBytes);
    auto blank = [r](const QByteArray& x, qint64 i) {
        for (qint64 b = 0; b < r; ++b)
            if (x[i * r + b] != 0) return false;
        return true;
    };
    auto body = [&](const QByteArray& x, qint64* s, qint64* e) {
        *s = 0;
        *e = x.size() / r;
        if (!blankEndsAreLeader) return;
        while (*s < *e && blank(x, *s))
            ++*s;
        while (*e > *s && blank(x, *e - 1))
            --*e;
    };
    const QByteArray image = result->merged;
    qint64 is = 0, ie = 0;
    body(image, &is, &ie);
    const QByteArray ib = QByteArray::fromRawData(image.constData() + is * r, (ie - is) * r);
    const qint64 m = ie - is;
    // Each read aligned with the whole image (leaders and all, as the vote aligned it); what lies beyond
    // the image's body is the vote's to decide, so the hunks are kept to the body, and where the body
    // starts in each read is noted.
    QList<QByteArray> bodies;
    std::vector<QList<DiffHunk>> hunks(static_cast<size_t>(n));
    std::vector<Span> spans;
    for (int k = 0; k < n; ++k) {
        const QList<DiffHunk> whole =
            align ? align(image, reads[k]).hunks : alignReads(image, reads[k], int(r)).hunks;
        qint64 base = is; // the read's record where the image's body starts
        QList<DiffHunk>& hk = hunks[size_t(k)];
        for (const DiffHunk& h : whole) {
            if (h.aLen == 0) {
                if (blankEndsAreLeader && h.aStart <= is)
                    base += h.bLen;
                else if (!blankEndsAreLeader || h.aStart < ie)
                    hk.append({h.aStart - is, 0, h.bStart, h.bLen});
                continue;
            }
            const qint64 a0 = h.aStart, a1 = h.aStart + h.aLen;
            if (a0 < is && h.bLen == 0) base -= qMin(a1, is) - a0;
            const qint64 b0 = qMax(a0, is), b1 = qMin(a1, ie);
            if (b0 < b1)
                hk.append({b0 - is, b1 - b0, h.bLen == 0 ? h.bStart : h.bStart + (b0 - a0),
                           h.bLen == 0 ? 0 : b1 - b0});
        }
        bodies << QByteArray::fromRawData(reads[k].constData() + base * r, reads[k].size() - base * r);
        for (DiffHunk& h : hk)
            h.bStart -= base;
        for (const DiffHunk& h : hk) {
            const qint64 x0 = h.aLen == 0 ? h.aStart - 1 : h.aStart;
            const qint64 x1 = h.aLen == 0 ? h.aStart + 1 : h.aStart + h.aLen;
            // Every hunk takes the full margin: a changed record beside others' faults can be part of
            // another explanation as cheap (two changes cost a drop and an addition), as the exhaustive
            // test found for a margin of one. Two or more changes side by side are treated as a drop and
            // an addition, reaching into runs as those do.
            const bool single = h.isChange() && h.aLen == 1;
            spans.push_back({x0, x1, !single});
        }
    }
    if (spans.empty()) return; // every read holds the image as it is
    std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.lo < y.lo; });
    for (Span& x : spans) {
        x.lo = qMax<qint64>(0, x.lo - kMedianMargin);
        x.hi = qMin(m, x.hi + kMedianMargin);
    }
    std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.lo < y.lo; });
    // A stretch with drops or additions ends where a run of equal records does: a read's drop or addition
    // in a run has no place of its own, so a run cut in two would be decided by where the vote happened
    // to put the cut. Changed records keep the reads in step and need no more than their margin.
    auto same = [&](qint64 x, qint64 y) {
        return std::memcmp(ib.constData() + x * r, ib.constData() + y * r, size_t(r)) == 0;
    };
    std::vector<Span> joined;
    for (Span s : spans) {
        for (qint64 k = 0; s.indel && k < kMedianRunReach && s.lo > 0 && same(s.lo - 1, s.lo); ++k)
            --s.lo;
        for (qint64 k = 0; s.indel && k < kMedianRunReach && s.hi > 0 && s.hi < m && same(s.hi - 1, s.hi);
             ++k)
            ++s.hi;
        if (!joined.empty() && s.lo <= joined.back().hi)
            joined.back().hi = qMax(joined.back().hi, s.hi);
        else
            joined.push_back(s);
    }

    QByteArray out;
    out.reserve(image.size());
    out.append(image.constData(), is * r);
    QList<NoMajority> places;
    for (const NoMajority& p : result->noMajority)
        if (p.record < is) places << p;
    std::vector<qsizetype> next(static_cast<size_t>(n), 0); // each read's first hunk not yet passed
    std::vector<qint64> delta(static_cast<size_t>(n), 0);   // its records beyond the image's before that hunk
    qint64 copied = 0;
    qint64 left = kMergeWork;
    for (const Span& s : joined) {
        QList<QByteArray> segments;
        for (int k = 0; k < n; ++k) {
            const QList<DiffHunk>& hk = hunks[size_t(k)];
            qsizetype& x = next[size_t(k)];
            qint64& d = delta[size_t(k)];
            while (x < hk.size() && hk[x].aStart + hk[x].aLen <= s.lo &&
                   !(hk[x].aLen == 0 && hk[x].aStart == s.lo)) {
                d += hk[x].bLen - hk[x].aLen;
                ++x;
            }
            const qint64 from = s.lo + d;
            while (x < hk.size() && hk[x].aStart + hk[x].aLen <= s.hi) {
                d += hk[x].bLen - hk[x].aLen;
                ++x;
            }
            const qint64 to = s.hi + d;
            segments << bodies[k].mid(from * r, (to - from) * r);
        }
        out.append(ib.constData() + copied * r, (s.lo - copied) * r);
        copied = s.hi;
        const qint64 at = out.size() / r;

        // A version that a strict majority of the reads hold is the one cheapest: any other image is
        // further from each of them than they are from it, by more than the rest can make up.
        int majority = -1;
        for (int k = 0; k < n && majority < 0; ++k)
            if (segments.count(segments[k]) * 2 > n) majority = k;
        if (majority >= 0) {
            out += segments[majority];
            continue;
        }
        qint64 work = (qint64(1) << qMin(n, 20)) * n;
        for (const QByteArray& g : segments)
            work = work > kMergeWork ? work : work * (g.size() / r + 1);
        MedianResult med;
        if (work <= qMin(kMedianWork, left)) {
            left -= work;
            med = medianOf(segments, int(r), kMedianWork);
        }
        QList<qint64> listed;
        if (med.outcome == MedianResult::TooLarge) {
            // Not searched: the version most reads hold is kept (the shortest, then the first by its bytes,
            // among as many), chosen by what the reads hold and not by their order.
            int kept = 0;
            for (int k = 1; k < n; ++k) {
                const qsizetype ck = segments.count(segments[k]), cb = segments.count(segments[kept]);
                const QByteArray& a = segments[k];
                const QByteArray& b = segments[kept];
                if (ck > cb || (ck == cb && (a.size() < b.size() || (a.size() == b.size() && a < b))))
                    kept = k;
            }
            out += segments[kept];
            listed << 0;
        } else {
            out += med.image;
            listed = med.ties;
        }
        if (listed.isEmpty()) continue;
        // What each read holds there, without the records all of them share at both ends.
        qint64 head = 0, tail = 0;
        auto recordAt = [r](const QByteArray& x, qint64 i) { return x.mid(i * r, r); };
        qint64 shortest = std::numeric_limits<qint64>::max();
        for (const QByteArray& g : segments)
            shortest = qMin(shortest, g.size() / r);
        while (head < shortest && std::all_of(segments.cbegin(), segments.cend(), [&](const QByteArray& g) {
                   return recordAt(g, head) == recordAt(segments[0], head);
               }))
            ++head;
        while (tail < shortest - head &&
               std::all_of(segments.cbegin(), segments.cend(), [&](const QByteArray& g) {
                   return recordAt(g, g.size() / r - 1 - tail) ==
                          recordAt(segments[0], segments[0].size() / r - 1 - tail);
               }))
            ++tail;
        QList<Variant> variants;
        for (int k = 0; k < n; ++k) {
            const QByteArray v = segments[k].mid(head * r, segments[k].size() - (head + tail) * r);
            auto it = std::find_if(variants.begin(), variants.end(),
                                   [&](const Variant& x) { return x.value == v; });
            if (it == variants.end())
                variants.append({v, {k}});
            else
                it->reads.append(k);
        }
        for (qint64 t : listed)
            places.append({at + t, -1, variants});
    }
    out.append(ib.constData() + copied * r, (m - copied) * r);
    const qint64 shift = out.size() / r - ie;
    out.append(image.constData() + ie * r, image.size() - ie * r);
    for (const NoMajority& p : result->noMajority)
        if (p.record > ie || (p.record == ie && ie == is)) {
            NoMajority q = p;
            q.record += shift;
            places << q;
        }
    std::stable_sort(places.begin(), places.end(),
                     [](const NoMajority& x, const NoMajority& y) { return x.record < y.record; });
    result->merged = out;
    result->noMajority = places;
}

} // namespace tvcore
