#pragma once
// Two or more reads of one tape compared and merged frame by frame, leaders included. A reader starts and
// stops at no fixed place in the blank leader (0x00 frames) at both ends, so how much leader a read holds
// is not a difference: the leaders are aligned from the tape inward (the leading one right-justified
// against the first frame both reads agree on, the trailing one left-justified), a damaged leader frame
// shows as a changed frame in the leader, and the extra blank frames of the longer leader are reported as
// leader lengths. Offsets are counted from the start of each read as it was captured.
#include "record_diff.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tape {

// The frames of a read between its blank leaders: [start, end).
struct TapeBody {
    qint64 start = 0;
    qint64 end = 0;
    qint64 leadIn() const { return start; }
};
TapeBody tapeBody(const QByteArray& frames);

// Where the tape lies in two aligned reads: [leadA, trailA) of A and [leadB, trailB) of B run from the
// first to the last frame both agree on that is not blank; outside is leader.
struct TapeZones {
    qint64 leadA = 0, trailA = 0, leadB = 0, trailB = 0;
    bool found = false; // false: the reads agree on no frame that is not blank
};
// Two reads aligned, the leaders as above. The hunks account for every frame of both reads; the first or
// last may be the extra leader of one read.
tvcore::Alignment alignTapes(const QByteArray& a, const QByteArray& b, TapeZones* zones = nullptr);

struct TapeComparison {
    qint64 framesA = 0; // between the leaders
    qint64 framesB = 0;
    qint64 startA = 0; // leader frames before the tape
    qint64 startB = 0;
    qint64 endA = 0; // and after it
    qint64 endB = 0;
    tvcore::Alignment alignment;   // every frame of both reads
    QList<tvcore::DiffHunk> hunks; // the differences, the extra blank leader of one read left out
    QList<bool> inLeader;          // per hunk: it lies in a blank leader
    bool identical() const { return hunks.isEmpty() && alignment.unaligned == 0; }
};
TapeComparison compareTapes(const QByteArray& a, const QByteArray& b);

// The report: one line per difference, "A 120 B 119: only in A: 41" (offsets in each read, frames in
// hexadecimal; "changed in the leader" for a damaged leader frame), at most maxLines of them, then one line
// counting the rest, a line with the leader lengths, and a last line "identical: N frames" or a summary
// whose counts are those of the lines listed.
QStringList describeComparison(const TapeComparison& c, const QByteArray& a, const QByteArray& b,
                               int maxLines = 50);

// A block (or segment) of a checksummed format whose frames the reads disagreed on, decided by its checksum:
// the version that verifies was taken.
struct ChecksumDecision {
    QString block;    // as the format's report names it in the read it came from: "block 3"
    qint64 start = 0; // its frames in the image, [start, end)
    qint64 end = 0;
    QList<int> reads; // the reads (from 0) whose block verifies, all holding this same version
};

struct TapeMerge {
    QByteArray image;
    qint64 disagreements = 0;             // places where the reads did not all agree
    QList<tvcore::NoMajority> noMajority; // every place without a strict majority (offsets in image)
    int tooDifferent = -1;                // a read that could not be aligned: no image
    qint64 unalignedAt = -1;
    QString format;         // the format the image holds (as recognizeFormat names it), "" when none
    QString checksumFormat; // that format when its blocks carry checksums and the reads disagreed
    QList<ChecksumDecision> byChecksum; // in image order
    // Blocks where the majority's version fails its checksum while the reads named have one that verifies:
    // two reads alike in a fault, or a fault the sum cannot see, and nothing tells which. The image keeps
    // the majority's version, and the merge is not sure of it.
    QList<ChecksumDecision> checksumConflicts;
};
// Needs three or more reads for a majority to mean anything, or two of a tape whose format checksums its
// blocks (checksummedFormat); the caller checks that. When the reads hold such a format, a block holding
// places without a majority is taken from the reads whose block verifies, when they all hold the same
// version of it and it differs from the image only at those places, which are then decided. A strict
// majority is never overruled by a checksum: where they disagree, the block is a conflict.
TapeMerge mergeTapes(const QList<QByteArray>& reads);

// The key of the format with checksums ("pdp11-abs", "pdp8-bin") that any of the reads holds, "" when none.
QString checksummedFormat(const QList<QByteArray>& reads);
// The keys of the formats whose blocks carry checksums, for messages.
QStringList checksummedFormatKeys();

// "1234: 41 in reads 1, 3; 43 in read 2" (offset in the image, reads numbered from 1, "none" where
// reads lack the frame).
QString describeNoMajority(const tvcore::NoMajority& n);

} // namespace tape
