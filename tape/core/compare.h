#pragma once
// Two or more reads of one tape compared and merged frame by frame. Blank leader (0x00 frames) at both
// ends of each read is left out of the alignment, since a reader starts and stops at no fixed place in
// it; offsets are still counted from the start of each read as it was captured.
#include "record_diff.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tape {

// The frames of a read between its leaders: [start, end).
struct TapeBody {
    qint64 start = 0;
    qint64 end = 0;
    qint64 leadIn() const { return start; }
};
TapeBody tapeBody(const QByteArray& frames);

struct TapeComparison {
    qint64 framesA = 0; // between the leaders
    qint64 framesB = 0;
    qint64 startA = 0;  // offset of the first frame after the leading leader
    qint64 startB = 0;
    QList<tvcore::DiffHunk> hunks; // in frames after the leading leader
    bool identical() const { return hunks.isEmpty(); }
};
TapeComparison compareTapes(const QByteArray& a, const QByteArray& b);

// The differences as lines "A 120 B 119: only in A: 41" (offsets in each read, frames in hexadecimal), at
// most maxLines of them, then one line counting the rest, then a summary line.
QStringList describeDifferences(const TapeComparison& c, const QByteArray& a, const QByteArray& b,
                                int maxLines = 50);

struct TapeMerge {
    QByteArray image;           // the first read's leaders around the merged frames
    qint64 disagreements = 0;   // places where the reads did not all agree
    QList<qint64> noMajority;   // offsets in image, kept as the first read has them
};
// Needs three or more reads for a majority to mean anything; the caller checks that.
TapeMerge mergeTapes(const QList<QByteArray>& reads);

} // namespace tape
