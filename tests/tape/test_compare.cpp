// Reads of one tape compared and merged: alignment that keeps a dropped or doubled frame to one place,
// leaders left out, long tapes, and the majority vote of three or more damaged reads.
#include "compare.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace tape;
using tvcore::DiffHunk;

namespace {

QByteArray frames(std::initializer_list<int> v) {
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

// A tape-like body with no blank frames inside, so that leaders are only where a case puts them.
QByteArray body(qint64 n, quint32 seed) {
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char(1 + g.bounded(255));
    return b;
}

// What the other read shows once each hunk is applied to A: the alignment must account for every frame.
QByteArray apply(const QByteArray& a, const QByteArray& b, const TapeComparison& c) {
    QByteArray out;
    qint64 pos = 0;
    const QByteArray ba = a.mid(c.startA, c.framesA);
    const QByteArray bb = b.mid(c.startB, c.framesB);
    for (const DiffHunk& h : c.hunks) {
        out += ba.mid(pos, h.aStart - pos);
        out += bb.mid(h.bStart, h.bLen);
        pos = h.aStart + h.aLen;
    }
    return out + ba.mid(pos);
}

} // namespace

TEST(TapeCompare, OneReaderFaultIsOneDifference) {
    const QByteArray base = body(400, 7);
    QByteArray dropped = base;
    dropped.remove(123, 1);
    QByteArray doubled = base;
    doubled.insert(200, base.mid(200, 1));
    QByteArray changed = base;
    changed[300] = char(quint8(changed[300]) ^ 0x80);
    const QByteArray leaders = QByteArray(40, 0) + base + QByteArray(17, 0);
    struct Case {
        const char* name;
        QByteArray a, b;
        QList<DiffHunk> hunks;
        qint64 startA, startB;
    };
    const Case cases[] = {
        {"Identical", base, base, {}, 0, 0},
        {"DroppedFrame", base, dropped, {{123, 1, 123, 0}}, 0, 0},
        {"DoubledFrame", base, doubled, {{200, 0, 200, 1}}, 0, 0},
        {"ChangedFrame", base, changed, {{300, 1, 300, 1}}, 0, 0},
        {"LeadersIgnored", base, leaders, {}, 0, 40},
        {"LeadersAndDrop", QByteArray(5, 0) + base, QByteArray(9, 0) + dropped + QByteArray(3, 0),
         {{123, 1, 123, 0}}, 5, 9},
        {"EmptyAgainstTape", QByteArray(10, 0), frames({1, 2, 3}), {{0, 0, 0, 3}}, 10, 0},
        {"BothBlank", QByteArray(10, 0), QByteArray(), {}, 10, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TapeComparison c = compareTapes(k.a, k.b);
        EXPECT_EQ(c.hunks, k.hunks); // a doubled frame shows at its first copy

        EXPECT_EQ(c.startA, k.startA);
        EXPECT_EQ(c.startB, k.startB);
        EXPECT_EQ(apply(k.a, k.b, c), k.b.mid(c.startB, c.framesB));
    }
}

TEST(TapeCompare, DescribesWithOffsetsInEachRead) {
    const QByteArray a = QByteArray(3, 0) + frames({0x41, 0x42, 0x43, 0x44, 0x45});
    const QByteArray b = frames({0x41, 0x43, 0x44, 0x46, 0x45, 0x47});
    const QStringList lines = describeDifferences(compareTapes(a, b), a, b);
    EXPECT_EQ(lines, QStringList({"A 4 B 1: only in A: 42", "A 7 B 3: only in B: 46", "A 8 B 5: only in B: 47",
                                  "different: 3 places; 1 frames only in A, 2 only in B, 0 changed"}));
    // Many differences: at most the given number of lines, then a count of the rest.
    QByteArray many = body(200, 3);
    QByteArray other = many;
    for (int i = 0; i < 200; i += 2)
        other[i] = char(quint8(other[i]) ^ 1);
    const QStringList capped = describeDifferences(compareTapes(many, other), many, other, 50);
    ASSERT_EQ(capped.size(), 52);
    EXPECT_EQ(capped[50], QStringLiteral("... and 50 more differences"));
    EXPECT_EQ(capped[51], QStringLiteral("different: 100 places; 0 frames only in A, 0 only in B, 100 changed"));
}

TEST(TapeCompare, MillionFrameTapeWithAFewFaults) {
    const QByteArray a = QByteArray(100, 0) + body(1000000, 11) + QByteArray(100, 0);
    QByteArray b = a.mid(100, 1000000);
    b.remove(250000, 1);                                  // dropped
    b.insert(500000, b.mid(500000, 1));                   // doubled
    b[750000] = char(quint8(b[750000]) ^ 0x10);           // changed
    b.insert(900000, frames({0x7F, 0x7F, 0x7F}));         // noise
    const TapeComparison c = compareTapes(a, b);
    EXPECT_EQ(c.hunks.size(), 4);
    EXPECT_EQ(apply(a, b, c), b);
    qint64 moved = 0;
    for (const DiffHunk& h : c.hunks)
        moved += h.aLen + h.bLen;
    EXPECT_EQ(moved, 1 + 1 + 2 + 3);
}

TEST(TapeCompare, UnrelatedTapesStillAlignCorrectly) {
    // Far more differences than the exact search keeps: the alignment may be longer than the shortest,
    // but it must still account for every frame of both.
    const QByteArray a = body(60000, 1);
    const QByteArray b = body(50000, 2);
    const TapeComparison c = compareTapes(a, b);
    EXPECT_EQ(apply(a, b, c), b);
}

TEST(TapeMerge, MajorityRecoversWhatNoReadGotRight) {
    const QByteArray tape = body(5000, 21);
    QByteArray r1 = tape, r2 = tape, r3 = tape;
    r1.remove(100, 1);                      // dropped
    r1[3000] = 0x55;
    r2.insert(2000, tape.mid(2000, 1));     // doubled
    r2[4000] = char(quint8(r2[4000]) ^ 4);
    r3[1500] = char(quint8(r3[1500]) ^ 2);  // changed
    r3.insert(4500, frames({0x33, 0x44}));  // noise
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QByteArray image;
        qint64 disagreements;
    };
    const QByteArray lead = QByteArray(20, 0);
    const Case cases[] = {
        {"ThreeDamaged", {r1, r2, r3}, tape, 6},
        {"FirstIsWorst", {r2, r1, r3}, tape, 6},
        {"LeadersOfTheFirstKept", {lead + r1 + lead, r2 + QByteArray(5, 0), QByteArray(8, 0) + r3},
         lead + tape + lead, 6},
        {"FourReads", {r1, r2, r3, tape}, tape, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TapeMerge m = mergeTapes(k.reads);
        EXPECT_EQ(m.image, k.image);
        EXPECT_EQ(m.disagreements, k.disagreements);
        EXPECT_TRUE(m.noMajority.isEmpty());
    }
    for (const QByteArray& r : {r1, r2, r3}) // no single read got it right
        EXPECT_NE(r, tape);
}

TEST(TapeMerge, PlacesWithoutMajorityAreReportedAndKeptFromTheFirst) {
    const QByteArray tape = frames({1, 2, 3, 4, 5, 6, 7, 8});
    QByteArray r1 = tape, r2 = tape, r3 = tape;
    r1[2] = 0x30;
    r2[2] = 0x31;
    r3[2] = 0x32; // three answers for frame 2
    r2.insert(6, frames({0x70}));
    r3.insert(6, frames({0x71, 0x72})); // three lengths between frames 5 and 6
    const TapeMerge m = mergeTapes({QByteArray(4, 0) + r1, r2, r3});
    EXPECT_EQ(m.image, QByteArray(4, 0) + r1);
    EXPECT_EQ(m.noMajority, QList<qint64>({4 + 2, 4 + 6}));
    EXPECT_EQ(m.disagreements, 2);
    // Four reads split two against two on whether a frame is there.
    QByteArray d = tape;
    d.remove(4, 1);
    const TapeMerge tie = mergeTapes({tape, d, tape, d});
    EXPECT_EQ(tie.image, tape);
    EXPECT_EQ(tie.noMajority, QList<qint64>({4}));
}
