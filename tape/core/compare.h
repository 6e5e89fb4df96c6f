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

struct TapeMerge {
    QByteArray image;
    qint64 disagreements = 0;             // places where the reads did not all agree
    QList<tvcore::NoMajority> noMajority; // every place without a strict majority (offsets in image)
    int tooDifferent = -1;                // a read that could not be aligned: no image
    qint64 unalignedAt = -1;
};
// Needs three or more reads for a majority to mean anything; the caller checks that.
TapeMerge mergeTapes(const QList<QByteArray>& reads);

// "1234: 41 in reads 1, 3; 43 in read 2" (offset in the image, reads numbered from 1, "none" where
// reads lack the frame).
QString describeNoMajority(const tvcore::NoMajority& n);

} // namespace tape
