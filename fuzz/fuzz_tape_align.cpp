// The alignment and the vote behind compare and merge. Two short reads over a small alphabet (so that many
// alignments tie): the alignment accounts for every frame of both, each hunk is of one kind, and it costs
// no more than the edit distance. A read given twice outvotes any third: merge(X, X, Y) is X, with no place
// left without a majority; three reads that all differ are merged with their places in order.
#include "compare.h"
#include "fuzz_support.h"

#include <algorithm>
#include <vector>

namespace {

qint64 editDistance(const QByteArray& a, const QByteArray& b) {
    std::vector<qint64> row(size_t(b.size() + 1));
    for (qint64 j = 0; j <= b.size(); ++j)
        row[size_t(j)] = 4 * j;
    for (qint64 i = 1; i <= a.size(); ++i) {
        qint64 diag = row[0];
        row[0] = 4 * i;
        for (qint64 j = 1; j <= b.size(); ++j) {
            const qint64 up = row[size_t(j)];
            row[size_t(j)] =
                std::min({diag + (a[i - 1] == b[j - 1] ? 0 : 3), up + 4, row[size_t(j - 1)] + 4});
            diag = up;
        }
    }
    return row[size_t(b.size())];
}

void checkAlignment(const QByteArray& a, const QByteArray& b, const QList<tvcore::DiffHunk>& hunks,
                    bool minimal) {
    QByteArray rebuilt;
    qint64 pos = 0, cost = 0, posB = 0;
    for (const tvcore::DiffHunk& h : hunks) {
        FUZZ_CHECK(h.aStart >= pos && h.aLen >= 0 && h.bLen >= 0 && (h.aLen || h.bLen));
        FUZZ_CHECK(h.aLen == h.bLen || h.aLen == 0 || h.bLen == 0);
        FUZZ_CHECK(h.bStart - posB == h.aStart - pos); // agreement between hunks is record for record
        FUZZ_CHECK(a.mid(pos, h.aStart - pos) == b.mid(posB, h.bStart - posB));
        for (qint64 k = 0; h.aLen == h.bLen && k < h.aLen; ++k)
            FUZZ_CHECK(a[h.aStart + k] != b[h.bStart + k]); // a change changes every frame it holds
        rebuilt += a.mid(pos, h.aStart - pos) + b.mid(h.bStart, h.bLen);
        pos = h.aStart + h.aLen;
        posB = h.bStart + h.bLen;
        cost += h.isChange() ? 3 * h.aLen : 4 * (h.aLen + h.bLen);
    }
    rebuilt += a.mid(pos);
    FUZZ_CHECK(rebuilt == b);
    if (minimal) FUZZ_CHECK(cost == editDistance(a, b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte chooses the split and the alphabet; the rest are the two reads.
    const size_t split = 1 + data[0] % (size - 1);
    const int alphabet = 2 + (data[0] >> 5);
    QByteArray a, b;
    for (size_t i = 1; i < size; ++i)
        (i <= split ? a : b).append(char(data[i] % alphabet));
    const bool shortReads = a.size() <= 400 && b.size() <= 400;
    checkAlignment(a, b, tvcore::alignReads(a, b, 1).hunks, shortReads);
    // The tape comparison moves the leaders but must still account for every frame.
    checkAlignment(a, b, tape::alignTapes(a, b).hunks, false);
    const tape::TapeMerge m = tape::mergeTapes({a, a, b});
    if (m.tooDifferent < 0) {
        FUZZ_CHECK(m.image == a);
        FUZZ_CHECK(m.noMajority.isEmpty());
    }
    // Three reads that all differ, so that places without a majority are looked at again: every place
    // listed lies within the image, in order.
    if (shortReads) {
        QByteArray c = a;
        for (qsizetype i = 0; i < b.size() && i < c.size(); i += 3)
            c[i] = b[i];
        const tape::TapeMerge three = tape::mergeTapes({a, b, c});
        if (three.tooDifferent < 0) {
            qint64 last = 0;
            for (const tvcore::NoMajority& n : three.noMajority) {
                FUZZ_CHECK(n.record >= last && n.record <= three.image.size());
                last = n.record;
            }
        }
    }
    return 0;
}
