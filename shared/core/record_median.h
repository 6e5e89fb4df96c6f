#pragma once
// The image that explains several versions of one stretch with the fewest faults, found exactly: a changed,
// a dropped or an added record of a version is one fault each, so the image is the string whose summed
// edit distance to the versions is least. The search aligns every version with the image at once, one
// column at a time: in a column the image either holds a record, which each version reads (as it is, or
// changed) or drops, or holds nothing while one version adds a record. An image record that no version
// holds in its column is never cheapest (taking one version's own record there costs one fault less), so
// only the versions' records are tried. The work grows as the product of the versions' lengths, so the
// vote gives it only the stretches where the reads disagree, each bounded by records they all agree on.
#include "record_diff.h"

#include <QByteArray>
#include <QList>

namespace tvcore {

struct MedianResult {
    enum Outcome {
        Unique,   // image is the one cheapest
        Tied,     // other images are as cheap; image is the first of them (shorter first, then by bytes)
        TooLarge, // the stretch is beyond the work allowed: nothing was decided
    };
    Outcome outcome = TooLarge;
    QByteArray image;
    qint64 faults = 0;  // the image's summed edit distance to the versions
    QList<qint64> ties; // records of image where another cheapest image departs from it
};

// versions: whole records of recordBytes each. maxWork bounds the cells times transitions looked at.
MedianResult medianOf(const QList<QByteArray>& versions, int recordBytes, qint64 maxWork);

// Decides again, exactly, every stretch where some read departs from result.merged (records of
// recordBytes, voted as whole records): each such stretch, with kMedianMargin records of agreement on both
// sides (and all of a run of equal records it reaches into, up to a bound), takes its cheapest image when
// that is unique; where it is not, the place is listed in result.noMajority (with what each read holds
// there) and the first cheapest image in order (shortest, then by bytes) is kept, so that the result does
// not depend on the order of the reads. A stretch too large to search is listed too, keeping the version
// most reads hold. With leaders, blank records at the ends of the reads and of the image are left as the
// vote placed them.
// align: how a read is aligned with the image (default alignReads).
void certifyMerge(const QList<QByteArray>& reads, int recordBytes, bool blankEndsAreLeader,
                  const std::function<Alignment(const QByteArray&, const QByteArray&)>& align,
                  MergeResult* result);

} // namespace tvcore
