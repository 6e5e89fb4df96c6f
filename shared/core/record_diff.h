#pragma once
// Alignment and majority vote of several reads of one medium, for both media: a read is a run of
// fixed-size records (a tape frame of 1 byte, a card of 160 bytes), and a record is made of voting units
// (the frame itself, or a card's 2-byte column word).
//
// The alignment is Myers' O(ND) difference algorithm in its linear-space form (the "middle snake"
// divide and conquer): two reads that differ in D places are aligned in O((N+M)·D) time, and the memory
// beyond the inputs is two arrays of kDiffCostLimit diagonals plus the list of differences, whatever the
// length of the reads. A part whose differences exceed the limit is split at the furthest point the forward
// search reached, as diff programs do: the alignment stays correct (every difference is reported) but is
// then no longer guaranteed minimal, and two unrelated tapes of a million frames still compare in seconds.
#include <QByteArray>
#include <QList>

#include <functional>

namespace tvcore {

// Differences beyond this many in one part of the alignment make the search split the part (see above).
constexpr qint64 kDiffCostLimit = 1024;

// One place where two reads differ: records [aStart, aStart+aLen) of A stand where B has
// [bStart, bStart+bLen). aLen 0 is an insertion in B, bLen 0 a deletion; both non-zero a change. Between
// two hunks the reads agree.
struct DiffHunk {
    qint64 aStart = 0;
    qint64 aLen = 0;
    qint64 bStart = 0;
    qint64 bLen = 0;
    bool operator==(const DiffHunk&) const = default;
};

// Aligns records [0, n) of A with [0, m) of B, where same(i, j) tells whether A's record i equals B's
// record j. The hunks come in order.
QList<DiffHunk> alignRecords(qint64 n, qint64 m, const std::function<bool(qint64, qint64)>& same);

// The same for two byte arrays cut into records of recordBytes (a trailing part record is ignored).
QList<DiffHunk> alignRecords(const QByteArray& a, const QByteArray& b, int recordBytes);

// A place where the reads gave no majority: the record's index in the merged result, and the unit within
// it (-1: whether the record is there at all, or which records stand at that place).
struct NoMajority {
    qint64 record = 0;
    int unit = -1;
    bool operator==(const NoMajority&) const = default;
};

struct MergeResult {
    QByteArray merged;          // whole records
    qint64 disagreements = 0;   // places (records or gaps between them) where the reads did not all agree
    QList<NoMajority> noMajority; // kept as the first read has them
};

// The best image from three or more reads: every read is aligned with the first; each record of the first
// stays or goes by majority of the reads, each unit of a record that stays takes the value most of the
// reads that have the record agree on (more than half of them), and records that some reads have between
// two of the first read's are put in when more than half of the reads have them.
MergeResult mergeRecords(const QList<QByteArray>& reads, int recordBytes, int unitBytes);

} // namespace tvcore
