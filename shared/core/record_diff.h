#pragma once
// Alignment and majority vote of several reads of one medium, for both media: a read is a run of
// fixed-size records (a tape frame of 1 byte, a card of 160 bytes), and a record is made of voting units
// (the frame itself, or a card's 2-byte column word).
//
// The alignment knows the three things a reader does wrong: it changes a record, drops one or adds one.
// Its cost counts a dropped or added record as four thirds of a changed one (drops and additions are the
// rarer faults), so a changed record is never described as a drop plus an addition, nor a run of changed
// records in repetitive data as a shift. Reads of one medium are mostly alike, so the aligner walks both
// reads along their common diagonal and, at each difference, solves a small window exactly to find the
// cheapest way back to agreement; where no window finds one (a long burst or a long stretch only one read
// has) it jumps to the next stretch that occurs once in each read (sampled k-mers chained in order) and
// aligns exactly between the two. Short reads are aligned exactly (a minimal alignment). Time and memory
// stay about linear in the reads; work spent on differences is bounded, and stretches that could only be
// set side by side by position are counted as unaligned, so that reads too different to align are
// reported as such rather than described wrongly.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace tvcore {

// One place where two reads differ: records [aStart, aStart+aLen) of A stand where B has
// [bStart, bStart+bLen). Each hunk is of one kind: a change (aLen == bLen, record i of the hunk in A read
// as record i in B), a deletion (bLen 0: only in A) or an insertion (aLen 0: only in B). Hunks come in
// order and may touch; between two hunks that do not touch, the reads agree.
struct DiffHunk {
    qint64 aStart = 0;
    qint64 aLen = 0;
    qint64 bStart = 0;
    qint64 bLen = 0;
    bool isChange() const { return aLen > 0 && bLen > 0; }
    bool operator==(const DiffHunk&) const = default;
};

struct Alignment {
    QList<DiffHunk> hunks;
    // Records (of the longer side) in stretches the aligner could only set side by side by position,
    // because no alignment was found within its bounds: the reads are too different there.
    qint64 unaligned = 0;
    qint64 firstUnalignedA = -1; // where the first such stretch starts in A
};

// Aligns the records of A and B (recordBytes each; a trailing part record is ignored).
Alignment alignReads(const QByteArray& a, const QByteArray& b, int recordBytes);
// Moves every drop or addition to the earliest place it can take within a run of equal records (not before
// records fromA of A and fromB of B), so that several reads aligned with one reference show the same fault at
// the same place and their votes meet; touching hunks of one kind are joined.
void normalizeIndels(QList<DiffHunk>& hunks, const QByteArray& a, const QByteArray& b, int recordBytes,
                     qint64 fromA = 0, qint64 fromB = 0);

// Aligns again, exactly, each stretch where a drop and an addition stand within a few hundred records of
// each other (a read shorter overall can have its drops taken early, in a long run of one code, and paid
// back further on), keeping what is cheaper. hunks align A with B from record fromA to toA of A, outside
// of which nothing moves. Answers whether anything changed; the result wants normalizeIndels again.
bool polishAlignment(QList<DiffHunk>& hunks, const QByteArray& a, const QByteArray& b, int recordBytes,
                     qint64 fromA, qint64 toA);

// Appends h to hunks, joined to the last hunk when they touch and are of one kind; an empty h is left out.
void appendHunk(QList<DiffHunk>& hunks, const DiffHunk& h);

inline QList<DiffHunk> alignRecords(const QByteArray& a, const QByteArray& b, int recordBytes) {
    return alignReads(a, b, recordBytes).hunks;
}

// One version of a record or unit that some reads gave at a place without a majority.
struct Variant {
    QByteArray value; // empty: these reads have no record there
    QList<int> reads; // indexes in the list of reads, from 0
    bool operator==(const Variant&) const = default;
};

// A place where the reads gave no strict majority: the record's index in the merged result, the unit
// within it (-1: whether the record is there at all), and what each read had there. The result keeps
// what the first read has there (a record the first read lacks is left out).
struct NoMajority {
    qint64 record = 0;
    int unit = -1;
    QList<Variant> variants;
};

struct MergeOptions {
    // Blank records (all bytes zero) at either end of the reads are leader: a reader starts and stops at
    // no fixed place in it, so how many of them a read has at its ends is not a disagreement; at the ends
    // of the result, blank records stand where a strict majority of the reads have them, and an even split
    // over whether one is there is not reported.
    bool blankEndsAreLeader = false;
    // How a read is aligned with the reference (default: alignReads).
    std::function<Alignment(const QByteArray& ref, const QByteArray& read)> align;
};

struct MergeResult {
    QByteArray merged;            // whole records
    qint64 disagreements = 0;     // places (records or gaps between them) where the reads did not all agree
    QList<NoMajority> noMajority; // every place without a strict majority, in order
    int tooDifferent = -1;        // index of a read that could not be aligned with the others (no result)
    qint64 unalignedAt = -1;      // where, in that read's reference
    int passes = 0;               // times the reads were aligned with the result of the pass before
};

// The best image from three or more reads. Every record of the result, and every record that some reads
// have and others lack, is decided by a strict majority of all the reads; each unit of a record likewise.
// The reads are aligned with the first and voted; then they are aligned again with everything any of them
// holds (the voted records and what only some reads have) and voted again, until that no longer changes, so
// that neither a fault of the first read nor a pairing chosen against it steers the vote.
MergeResult mergeRecords(const QList<QByteArray>& reads, int recordBytes, int unitBytes,
                         const MergeOptions& options = {});

// "WHERE: V1 in reads 1, 3; V2 in read 2; none in read 4", reads numbered from 1, each value shown by show.
QString describeVariants(const QString& where, const QList<Variant>& variants,
                         const std::function<QString(const QByteArray&)>& show);

} // namespace tvcore
