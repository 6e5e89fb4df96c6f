// Reads of one tape compared and merged, tested against damage the test makes on a known tape: bit flips,
// dropped and added frames, bursts, damage in the leaders. Compare must describe the damage as it was
// made; merge must give the tape back byte for byte wherever every frame keeps a strict majority of the
// reads, and list every place where none does.
#include "capture_file.h"
#include "compare.h"
#include "format_tapes.h"
#include "tape_format.h"
#include "test_files.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace tape;
using tvcore::DiffHunk;

namespace tvcore {
void PrintTo(const DiffHunk& h, std::ostream* os) {
    *os << "{" << h.aStart << "," << h.aLen << "," << h.bStart << "," << h.bLen << "}";
}
} // namespace tvcore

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

// The real read of a PDP-8 binary tape: blank leader, 0x80 leader, the program, 0x80 and blank trailer.
QByteArray spacewar() {
    static const QByteArray tape = [] {
        QByteArray f;
        QString why;
        const bool ok = parseCaptureText(
            testsupport::readAll(QStringLiteral(TAPE_TEST_DATA "/tape_pdp8_spacewar_read1.txt")), &f, &why);
        EXPECT_TRUE(ok) << why.toStdString();
        return f;
    }();
    return tape;
}

// B rebuilt from A and the alignment: the alignment must account for every frame of both.
QByteArray apply(const QByteArray& a, const QByteArray& b, const QList<DiffHunk>& hunks) {
    QByteArray out;
    qint64 pos = 0;
    for (const DiffHunk& h : hunks) {
        EXPECT_GE(h.aStart, pos);
        EXPECT_TRUE(h.aLen == h.bLen || h.aLen == 0 || h.bLen == 0);
        out += a.mid(pos, h.aStart - pos);
        out += b.mid(h.bStart, h.bLen);
        pos = h.aStart + h.aLen;
    }
    return out + a.mid(pos);
}

qint64 cost(const QList<DiffHunk>& hunks) {
    qint64 c = 0;
    for (const DiffHunk& h : hunks)
        c += h.isChange() ? 3 * h.aLen : 4 * (h.aLen + h.bLen);
    return c;
}

// The cost of the cheapest alignment (a change costs three, a drop or an addition four), for short reads.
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

// The run of equal frames each frame of the tape belongs to: a drop or an addition anywhere in a run reads
// the same, so faults are counted per run.
std::vector<qint64> runsOf(const QByteArray& t) {
    std::vector<qint64> id(size_t(t.size()));
    qint64 run = 0;
    for (qint64 i = 0; i < t.size(); ++i) {
        if (i > 0 && t[i] != t[i - 1]) ++run;
        id[size_t(i)] = run;
    }
    return id;
}

// What a read of the truth did wrong, frame by frame: a frame's bits flipped (mask), the frame dropped, and
// frames added after it (gap 0 is before the first frame).
struct Damage {
    explicit Damage(qint64 n) : flip(size_t(n), 0), drop(size_t(n), false), add(size_t(n + 1)) {}
    std::vector<quint8> flip;
    std::vector<bool> drop;
    std::vector<QByteArray> add;
    bool frameHurt(qint64 i) const { return flip[size_t(i)] != 0 || drop[size_t(i)]; }
    void heal(qint64 i) {
        flip[size_t(i)] = 0;
        drop[size_t(i)] = false;
    }
    QByteArray read(const QByteArray& truth) const {
        QByteArray out = add[0];
        for (qint64 i = 0; i < truth.size(); ++i) {
            if (!drop[size_t(i)]) out += char(quint8(truth[i]) ^ flip[size_t(i)]);
            out += add[size_t(i + 1)];
        }
        return out;
    }
};

struct Model {
    const char* name;
    double bitFlip; // per bit
    double drop;    // per frame
    double add;     // per frame
    double burst;   // per frame: a run of 5 to 40 frames all changed starts here
    int reads;
};

// Reads of truth damaged by the model, every run of equal frames (with the gaps at its ends) still read
// right by a strict majority of them: damage beyond that is healed in the later reads.
QList<Damage> damage(const QByteArray& truth, const Model& m, QRandomGenerator& g) {
    const qint64 n = truth.size();
    // Bit flips anywhere; bursts, drops and additions on the tape, not in its blank leaders.
    const TapeBody body = tapeBody(truth);
    QList<Damage> reads;
    for (int r = 0; r < m.reads; ++r) {
        Damage d(n);
        for (qint64 i = 0; i < n; ++i) {
            quint8 mask = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (g.generateDouble() < m.bitFlip) mask |= quint8(1 << bit);
            d.flip[size_t(i)] = mask;
            if (i < body.start || i >= body.end) continue;
            if (g.generateDouble() < m.burst) {
                const qint64 len = 5 + g.bounded(36);
                for (qint64 k = i; k < qMin(body.end, i + len); ++k)
                    d.flip[size_t(k)] = quint8(1 + g.bounded(255));
                i += len;
                continue;
            }
            if (g.generateDouble() < m.drop) d.drop[size_t(i)] = true;
            if (g.generateDouble() < m.add) d.add[size_t(i + 1)] = QByteArray(1, char(g.bounded(256)));
        }
        reads << d;
    }
    const std::vector<qint64> run = runsOf(truth);
    const qint64 runs = n ? run.back() + 1 : 0;
    // Which reads touch each run: a changed or dropped frame of it, or an addition at either end of it.
    std::vector<QList<int>> hurt(static_cast<size_t>(runs));
    for (int r = 0; r < m.reads; ++r) {
        for (qint64 i = 0; i < n; ++i)
            if (reads[r].frameHurt(i) && !hurt[size_t(run[size_t(i)])].contains(r))
                hurt[size_t(run[size_t(i)])] << r;
        for (qint64 gap = 0; gap <= n; ++gap) {
            if (reads[r].add[size_t(gap)].isEmpty()) continue;
            for (qint64 f : {gap - 1, gap})
                if (f >= 0 && f < n && !hurt[size_t(run[size_t(f)])].contains(r))
                    hurt[size_t(run[size_t(f)])] << r;
        }
    }
    const int maxHurt = (m.reads - 1) / 2;
    qint64 first = 0;
    for (qint64 k = 0; k < runs; ++k) {
        qint64 end = first;
        while (end < n && run[size_t(end)] == k)
            ++end;
        for (int x = maxHurt; x < hurt[size_t(k)].size(); ++x) {
            Damage& d = reads[hurt[size_t(k)][x]];
            for (qint64 i = first; i < end; ++i)
                d.heal(i);
            for (qint64 gap = first; gap <= end; ++gap)
                d.add[size_t(gap)].clear();
        }
        first = end;
    }
    return reads;
}

} // namespace

TEST(TapeCompare, DescribesEachFaultAsItWasMade) {
    const QByteArray base = body(400, 7);
    QByteArray dropped = base;
    dropped.remove(123, 1);
    QByteArray doubled = base;
    doubled.insert(200, base.mid(200, 1));
    QByteArray changed = base;
    changed[300] = char(quint8(changed[300]) ^ 0x80);
    // A flip to the value of its neighbours inside a run of equal frames is one change, not a drop and an
    // addition.
    const QByteArray run = base.left(100) + QByteArray(30, char(0x80)) + base.mid(100);
    QByteArray runFlip = run;
    runFlip[110] = char(0x81);
    QByteArray burst = base;
    for (int i = 250; i < 270; ++i)
        burst[i] = char(quint8(burst[i]) ^ 0x5A);
    const QByteArray lead = QByteArray(40, 0) + base + QByteArray(17, 0);
    QByteArray damagedLead = QByteArray(225, 0) + base + QByteArray(30, 0);
    damagedLead[200] = char(0x04); // beside A's leader frame 15
    QByteArray extraLead = damagedLead;
    extraLead[200] = 0;
    extraLead[100] = char(0x04); // beyond A's start
    struct Case {
        const char* name;
        QByteArray a, b;
        QList<DiffHunk> hunks;
        QList<bool> inLeader;
    };
    const Case cases[] = {
        {"Identical", base, base, {}, {}},
        {"DroppedFrame", base, dropped, {{123, 1, 123, 0}}, {false}},
        {"DoubledFrame", base, doubled, {{200, 0, 200, 1}}, {false}}, // shown at its first copy
        {"ChangedFrame", base, changed, {{300, 1, 300, 1}}, {false}},
        {"FlipInsideARun", run, runFlip, {{110, 1, 110, 1}}, {false}},
        {"BurstIsOneChange", base, burst, {{250, 20, 250, 20}}, {false}},
        {"LeaderLengthsAreNoDifference", base, lead, {}, {}},
        {"DamagedLeaderFrame", lead, damagedLead, {{15, 1, 200, 1}}, {true}},
        {"DamagedFrameInTheLongerLeader", lead, extraLead, {{0, 0, 100, 1}}, {true}},
        {"LeadersAndDrop",
         QByteArray(5, 0) + base,
         QByteArray(9, 0) + dropped + QByteArray(3, 0),
         {{128, 1, 132, 0}},
         {false}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TapeComparison c = compareTapes(k.a, k.b);
        EXPECT_EQ(c.hunks, k.hunks);
        EXPECT_EQ(c.inLeader, k.inLeader);
        EXPECT_EQ(apply(k.a, k.b, c.alignment.hunks), k.b);
    }
}

TEST(TapeCompare, ReportCountsWhatItLists) {
    QByteArray a = QByteArray(3, 0) + frames({0x41, 0x42, 0x43, 0x44, 0x45}) + body(40, 1);
    QByteArray b = frames({0x41, 0x43, 0x44, 0x46}) + body(40, 1);
    b[20] = char(quint8(b[20]) ^ 1);
    EXPECT_EQ(describeComparison(compareTapes(a, b), a, b).join('\n').toStdString(),
              QStringList({"A 4 B 1: only in A: 42", "A 7 B 3: changed: 45 -> 46",
                           "A 24 B 20: changed: " + QString::fromLatin1(a.mid(24, 1).toHex()) + " -> " +
                               QString::fromLatin1(b.mid(20, 1).toHex()),
                           "leaders: A 3 blank frames before the tape and 0 after, B 0 and 0",
                           "different: 3 places; 2 frames of A changed, 1 only in A, 0 only in B"})
                  .join('\n')
                  .toStdString());
    // Identical bodies stay identical, their leaders named.
    const QByteArray longer = QByteArray(10, 0) + a + QByteArray(2, 0);
    EXPECT_EQ(describeComparison(compareTapes(a, longer), a, longer).join('\n').toStdString(),
              "leaders: A 3 blank frames before the tape and 0 after, B 13 and 2\nidentical: 45 frames");
    // Many differences: at most the given number of lines, then a count of the rest; the summary still
    // counts them all.
    QByteArray many = body(400, 3);
    QByteArray other = many;
    for (int i = 0; i < 400; i += 4)
        other[i] = char(quint8(other[i]) ^ 1);
    const QStringList capped = describeComparison(compareTapes(many, other), many, other, 50);
    ASSERT_EQ(capped.size(), 52);
    EXPECT_EQ(capped[50], QStringLiteral("... and 50 more differences"));
    EXPECT_EQ(capped[51],
              QStringLiteral("different: 100 places; 100 frames of A changed, 0 only in A, 0 only in B"));
}

TEST(TapeCompare, ShortReadsAlignMinimally) {
    // Random short reads of a small alphabet, where many alignments tie: the one found must be valid and
    // as cheap as any.
    QRandomGenerator g(5);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        QByteArray a, b;
        const int na = g.bounded(60), nb = g.bounded(60);
        for (int i = 0; i < na; ++i)
            a += char(g.bounded(3));
        for (int i = 0; i < nb; ++i)
            b += char(g.bounded(3));
        const tvcore::Alignment al = tvcore::alignReads(a, b, 1);
        EXPECT_EQ(apply(a, b, al.hunks), b);
        EXPECT_EQ(cost(al.hunks), editDistance(a, b));
    }
}

TEST(TapeCompare, LongReadsWithAFewFaults) {
    const QByteArray a = QByteArray(100, 0) + body(1000000, 11) + QByteArray(100, 0);
    QByteArray b = a.mid(100, 1000000);
    b.remove(250000, 1);                          // dropped
    b.insert(500000, b.mid(500000, 1));           // doubled
    b[750000] = char(quint8(b[750000]) ^ 0x10);   // changed
    b.insert(900000, frames({0x7F, 0x7F, 0x7F})); // noise
    b.insert(600000, body(5000, 12));             // a long stretch only B has
    const TapeComparison c = compareTapes(a, b);
    EXPECT_EQ(c.hunks.size(), 5);
    EXPECT_EQ(c.alignment.unaligned, 0);
    EXPECT_EQ(apply(a, b, c.alignment.hunks), b);
    EXPECT_EQ(cost(c.alignment.hunks), 4 * (100 + 1 + 1 + 3 + 5000 + 100) + 3);
}

TEST(TapeCompare, UnrelatedTapesAreTooDifferent) {
    // Far more differences than any read of one tape has: the report says the reads could not be aligned
    // rather than listing invented faults, yet still accounts for every frame.
    const QByteArray a = body(300000, 1);
    const QByteArray b = body(250000, 2);
    const TapeComparison c = compareTapes(a, b);
    EXPECT_GT(c.alignment.unaligned, 0);
    EXPECT_FALSE(c.identical());
    EXPECT_EQ(apply(a, b, c.alignment.hunks), b);
    EXPECT_TRUE(describeComparison(c, a, b).join('\n').contains("too different to align"));
    EXPECT_GE(mergeTapes({a, b, a}).tooDifferent, 1);
}

TEST(TapeCompare, HunksEqualTheDamageMade) {
    // One damaged read against the tape: isolated flips, bursts, drops and additions, far enough apart that
    // each is one place; the hunks are exactly the damage, each drop or addition at the first frame of the
    // run of equal frames it could be in.
    const QByteArray truth = spacewar();
    const TapeBody tb = tapeBody(truth);
    QRandomGenerator g(77);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        QByteArray read;
        QList<DiffHunk> made;
        qint64 at = 0;
        auto copyTo = [&](qint64 i) {
            read += truth.mid(at, i - at);
            at = i;
        };
        const std::vector<qint64> run = runsOf(truth);
        auto runStart = [&](qint64 i) {
            while (i > 0 && run[size_t(i - 1)] == run[size_t(i)])
                --i;
            return i;
        };
        auto nextRun = [&](qint64 i) { // the first frame of the run after the one i is in
            while (i < truth.size() && run[size_t(i)] == run[size_t(qMax<qint64>(0, i - 1))])
                ++i;
            return i;
        };
        for (qint64 i = nextRun(tb.start + 20); i < tb.end - 60;
             i = nextRun(nextRun(i + 8 + g.bounded(200)))) {
            copyTo(i);
            const qint64 rb = read.size();
            switch (g.bounded(4)) {
            case 0: { // flip
                read += char(quint8(truth[i]) ^ quint8(1 << g.bounded(8)));
                made.append({i, 1, rb, 1});
                at = i + 1;
                break;
            }
            case 1: { // burst, of values the tape does not hold nearby (else a shift could explain it)
                const qint64 len = 2 + g.bounded(30);
                QByteArray near = truth.mid(i - 40, len + 80);
                for (qint64 k = 0; k < len; ++k) {
                    char v;
                    do
                        v = char(g.bounded(256));
                    while (near.contains(v));
                    read += v;
                }
                made.append({i, len, rb, len});
                at = i + len;
                i += len;
                break;
            }
            case 2: { // drop, shown at the first frame of its run
                const qint64 s = runStart(i);
                made.append({s, 1, rb - (i - s), 0});
                at = i + 1;
                break;
            }
            default: { // addition of a frame that is neither neighbour
                char v;
                do
                    v = char(g.bounded(256));
                while (v == truth[i - 1] || v == truth[i]);
                read += v;
                made.append({i, 0, rb, 1});
                break;
            }
            }
        }
        copyTo(truth.size());
        const TapeComparison c = compareTapes(truth, read);
        EXPECT_EQ(c.hunks, made);
        EXPECT_EQ(apply(truth, read, c.alignment.hunks), read);
    }
}

TEST(TapeMerge, GivesTheTapeBackWhereverAMajorityHoldsIt) {
    const QByteArray truth = spacewar();
    // exact: trials (of 40) that must give the tape back with no place listed; silent: trials that may give
    // another image without listing a place.
    struct Row {
        Model model;
        int exact;
        int silent;
    };
    const Row rows[] = {
        {{"Flips1e-4x3", 1e-4, 0, 0, 0, 3}, 40, 0},
        {{"Flips1e-3x3", 1e-3, 0, 0, 0, 3}, 40, 0},
        {{"Flips1e-3x5", 1e-3, 0, 0, 0, 5}, 40, 0},
        {{"Flips1e-2x3", 1e-2, 0, 0, 0, 3}, 40, 0},
        {{"Flips1e-2x5", 1e-2, 0, 0, 0, 5}, 40, 0},
        {{"DropsAndAdditionsx3", 0, 2e-3, 2e-3, 0, 3}, 40, 0},
        {{"BurstsX3", 0, 0, 0, 5e-4, 3}, 40, 0},
        {{"EverythingX3", 1e-3, 1e-3, 1e-3, 3e-4, 3}, 40, 0},
        {{"EverythingX5", 1e-3, 1e-3, 1e-3, 3e-4, 5}, 40, 0},
    };
    QRandomGenerator g(2024);
    for (const Row& row : rows) {
        const Model& m = row.model;
        SCOPED_TRACE(m.name);
        int exact = 0, silent = 0;
        for (int trial = 0; trial < 40; ++trial) {
            const QList<Damage> made = damage(truth, m, g);
            QList<QByteArray> reads;
            for (const Damage& d : made)
                reads << d.read(truth);
            const TapeMerge merged = mergeTapes(reads);
            if (merged.image == truth && merged.noMajority.isEmpty()) {
                ++exact;
                continue;
            }
            if (merged.noMajority.isEmpty()) ++silent;
            {
                QStringList places;
                for (const tvcore::NoMajority& p : merged.noMajority)
                    places << describeNoMajority(p);
                const TapeComparison c = compareTapes(truth, merged.image);
                ADD_FAILURE() << "trial " << trial << ": " << merged.image.size()
                              << " frames; places: " << places.join("; ").toStdString() << "\n"
                              << describeComparison(c, truth, merged.image).join("\n").toStdString();
            }
        }
        RecordProperty(std::string(m.name) + "_exact", exact);
        RecordProperty(std::string(m.name) + "_silent", silent);
        EXPECT_GE(exact, row.exact);
        EXPECT_LE(silent, row.silent);
    }
}

TEST(TapeMerge, ListsEveryPlaceWithoutAMajority) {
    const QByteArray tape = QByteArray(30, 0) + body(3000, 21) + QByteArray(30, 0);
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QByteArray image;
        QStringList places;
    };
    QByteArray x = tape, y = tape;
    x[1000] = char(quint8(tape[1000]) ^ 1);
    y[1000] = char(quint8(tape[1000]) ^ 2);
    QByteArray lacks = tape;
    lacks.remove(2000, 1);
    QByteArray leader = QByteArray(50, 0) + tape;
    const auto hex = [&](const QByteArray& t, qint64 i) { return QString::fromLatin1(t.mid(i, 1).toHex()); };
    const Case cases[] = {
        {"ThreeValues",
         {x, tape, y},
         x,
         {QStringLiteral("1000: %1 in read 1; %2 in read 2; %3 in read 3")
              .arg(hex(x, 1000), hex(tape, 1000), hex(y, 1000))}},
        {"EvenSplitOverAFrame",
         {tape, lacks, tape, lacks},
         tape,
         {QStringLiteral("2000: %1 in reads 1, 3; none in reads 2, 4").arg(hex(tape, 2000))}},
        {"FirstReadLacksIt",
         {lacks, tape, lacks, tape},
         lacks,
         {QStringLiteral("2000: none in reads 1, 3; %1 in reads 2, 4").arg(hex(tape, 2000))}},
        // How much blank leader a read holds is no disagreement, even split evenly.
        {"LeaderSplitIsNoFault", {leader, tape, leader, tape}, leader, {}},
        {"ThreeLeaderLengths",
         {QByteArray(5, 0) + tape, tape, QByteArray(9, 0) + tape},
         QByteArray(5, 0) + tape,
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TapeMerge m = mergeTapes(k.reads);
        EXPECT_EQ(m.image, k.image);
        QStringList places;
        for (const tvcore::NoMajority& n : m.noMajority)
            places << describeNoMajority(n);
        EXPECT_EQ(places.join('\n').toStdString(), k.places.join('\n').toStdString());
    }
}

TEST(TapeMerge, ReportedCases) {
    // Cases where the vote once dropped real frames: a flip in two reads inside a run of 0x80 frames, and
    // a frame dropped beside a flip in another read.
    const QByteArray truth = spacewar();
    const qint64 trailer = tapeBody(truth).end - 20;
    ASSERT_EQ(quint8(truth[trailer]), 0x80);
    QByteArray r2 = truth, r3 = truth;
    r2[trailer] = char(0x81);
    r3[trailer + 7] = char(0x90);
    EXPECT_EQ(mergeTapes({truth, r2, r3}).image, truth);
    EXPECT_EQ(mergeTapes({r2, r3, truth}).image, truth);

    const QByteArray random = body(100000, 9);
    QByteArray t = random;
    t.replace(50000, 3, frames({0x4d, 0x4c, 0xfd}));
    QByteArray a = t, c = t;
    a.replace(50000, 3, frames({0x4d, 0x4d, 0xfd}));
    c.replace(50000, 3, frames({0x4c, 0xdd}));
    const TapeMerge m = mergeTapes({a, t, c});
    EXPECT_EQ(m.image, t);
    EXPECT_TRUE(m.noMajority.isEmpty());
}

TEST(TapeMerge, PairsADropWhereTheOtherReadsAgree) {
    // A drop beside another read's changed frame costs its read the same paired on either side of the
    // change; paired against the change, the vote found no majority where the tape has one.
    const QByteArray tape = body(3000, 31);
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QByteArray image; // empty: no majority, the place listed
    };
    const auto edit = [&](qint64 at, std::initializer_list<int> was, std::initializer_list<int> now) {
        QByteArray t = tape;
        t.replace(at, qsizetype(was.size()), frames(now));
        return t;
    };
    const QByteArray truth = edit(1500, {0, 0, 0, 0}, {0x00, 0x2a, 0x25, 0x0a});
    const QByteArray changed = edit(1500, {0, 0, 0, 0}, {0x00, 0x2b, 0x25, 0x0a});
    const QByteArray dropped = edit(1500, {0, 0, 0, 0}, {0x00, 0x2a, 0x0a});
    // Reads that two faults explain either way: the tape could be either, and the place stays listed.
    const QByteArray runTape = edit(1500, {0, 0}, {0x2a, 0x2a});
    const QByteArray runChanged = edit(1500, {0, 0}, {0x2a, 0x2b});
    const QByteArray runShort = edit(1500, {0, 0}, {0x2a});
    const Case cases[] = {
        {"DropBesideAChange", {changed, truth, dropped}, truth},
        {"DropBesideAChangeReadFirst", {dropped, changed, truth}, truth},
        {"TwoTapesExplainTheReads", {runChanged, runTape, runShort}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TapeMerge m = mergeTapes(k.reads);
        if (k.image.isEmpty()) {
            EXPECT_FALSE(m.noMajority.isEmpty());
        } else {
            EXPECT_EQ(m.image, k.image);
            EXPECT_TRUE(m.noMajority.isEmpty());
        }
    }
}

TEST(TapeCompare, AShorterReadKeepsItsDropsWhereTheyAre) {
    // A read shorter overall, beside a changed frame in a long run of one code (the leader code after the
    // blank leader): the drops are where they were made, not taken in the run and paid back as additions.
    const QByteArray tail = body(3000, 41);
    QByteArray lead(235, 0), run(138, char(0x80));
    QByteArray leadA = lead, runA = run, tailA = tail;
    for (const auto& [at, v] : {std::pair{53, 0x10}, {69, 0x80}, {142, 0x04}, {154, 0x10}})
        leadA[at] = char(v);
    runA[8] = 0;
    for (const qint64 at : {2500, 1500, 500})
        tailA.insert(at, char(0x55));
    QByteArray leadB = lead, tailB = tail;
    leadB[17] = char(0x20);
    leadB[219] = char(0x10);
    tailB.remove(2000, 1);
    const QByteArray a = leadA + runA + tailA + QByteArray(177, 0);
    const QByteArray b = leadB + run + tailB + QByteArray(177, 0);
    const TapeComparison c = compareTapes(a, b);
    EXPECT_EQ(apply(a, b, c.alignment.hunks), b);
    int onlyInA = 0, onlyInB = 0, changedInRun = 0;
    for (const DiffHunk& h : c.hunks) {
        onlyInA += h.bLen == 0 ? int(h.aLen) : 0;
        onlyInB += h.aLen == 0 ? int(h.bLen) : 0;
        changedInRun += h.isChange() && h.aStart == 243 && h.bStart == 243 ? 1 : 0;
    }
    EXPECT_EQ(onlyInA, 4); // three additions and the drop
    EXPECT_EQ(onlyInB, 0);
    EXPECT_EQ(changedInRun, 1);
}

TEST(TapeMerge, BlockChecksumsDecideWhatNoMajorityCan) {
    // Absolute-loader tapes of 60 blocks; in each trial every read damages some blocks (a changed byte, a
    // dropped or an added frame inside the block). Wherever one read's block is whole, the block comes back
    // right; a block no read has whole stays listed. Data bytes are never 0: a dropped 0 just before the
    // blank gap leaves an 8-bit sum as it was, which no checksum can see.
    struct Row {
        const char* name;
        int reads;
        double hurt; // per block and read
    };
    const Row rows[] = {{"TwoReads", 2, 0.02}, {"TwoReadsMuchDamage", 2, 0.1}, {"ThreeReads", 3, 0.3}};
    QRandomGenerator g(77);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int exact = 0, listed = 0;
        for (int trial = 0; trial < 20; ++trial) {
            QList<QByteArray> data;
            for (int b = 0; b < 60; ++b) {
                QByteArray d(16 + g.bounded(48), Qt::Uninitialized);
                for (char& c : d)
                    c = char(1 + g.bounded(255));
                data << d;
            }
            const QByteArray truth = formattapes::encodeAbs(data, 01000);
            const tape::FormatReport report = tape::checkFormat(truth, QStringLiteral("pdp11-abs"));
            ASSERT_TRUE(report.ok);
            // Damage from the end of the tape backwards, so that the blocks' offsets stay those of truth.
            std::vector<int> whole(size_t(report.blocks.size()), 0);
            QList<QByteArray> reads;
            for (int r = 0; r < row.reads; ++r) {
                QByteArray read = truth;
                for (qsizetype b = report.blocks.size() - 1; b >= 0; --b) {
                    const tape::FormatBlock& block = report.blocks[b];
                    if (g.generateDouble() >= row.hurt) {
                        ++whole[size_t(b)];
                        continue;
                    }
                    // Inside the data or on the checksum byte: a damaged header would change where the
                    // blocks after it start, which this model does not follow. Damage that happens to keep
                    // the block verifying is drawn again.
                    for (;;) {
                        QByteArray hurt = read;
                        const qint64 at = block.start + 6 + g.bounded(int(block.end - block.start - 6));
                        switch (g.bounded(3)) {
                        case 0:
                            hurt[at] = char(quint8(hurt[at]) ^ quint8(1 + g.bounded(255)));
                            break;
                        case 1:
                            hurt.remove(at, 1);
                            break;
                        default:
                            hurt.insert(at, char(1 + g.bounded(255)));
                            break;
                        }
                        const QByteArray piece = QByteArray(4, 0) +
                                                 hurt.mid(block.start, block.end - block.start + 2) +
                                                 QByteArray(4, 0);
                        const tape::FormatReport seen = tape::checkFormat(piece, QStringLiteral("pdp11-abs"));
                        if (!seen.blocks.isEmpty() && seen.blocks[0].ok) continue;
                        read = hurt;
                        break;
                    }
                }
                reads << read;
            }
            const bool recoverable = std::all_of(whole.begin(), whole.end(), [](int n) { return n > 0; });
            const TapeMerge m = mergeTapes(reads);
            if (m.disagreements > 0) {
                EXPECT_EQ(m.checksumFormat, QStringLiteral("pdp11-abs"));
            }
            // Never silently wrong: a wrong image has a place without a majority, a block where the
            // majority and a checksum disagree, or a block that fails its own checksum.
            const bool unsure = !m.noMajority.isEmpty() || !m.checksumConflicts.isEmpty();
            if (m.image != truth) {
                EXPECT_TRUE(unsure || !tape::checkFormat(m.image, QStringLiteral("pdp11-abs")).ok)
                    << "trial " << trial;
            }
            // Two reads cannot both be wrong alike where one of them is whole: every block comes back.
            if (recoverable && row.reads == 2) {
                EXPECT_TRUE(m.image == truth && !unsure) << "trial " << trial;
            }
            if (m.image == truth && !unsure) ++exact;
            if (unsure) ++listed;
            // Every block said to be decided is named as verify names the image's block there.
            const tape::FormatReport image = tape::checkFormat(m.image, QStringLiteral("pdp11-abs"));
            for (const ChecksumDecision& d : m.byChecksum) {
                const auto b = std::find_if(image.blocks.cbegin(), image.blocks.cend(),
                                            [&](const tape::FormatBlock& x) { return x.start == d.start; });
                ASSERT_NE(b, image.blocks.cend()) << "trial " << trial;
                EXPECT_EQ(d.block, b->name) << "trial " << trial;
            }
            // Every block said to be decided is one of the truth's, whole.
            for (const ChecksumDecision& d : m.byChecksum)
                EXPECT_GE(truth.indexOf(QByteArray(4, 0) + m.image.mid(d.start, d.end - d.start) +
                                        QByteArray(4, 0)),
                          0)
                    << d.block.toStdString() << " in trial " << trial;
        }
        RecordProperty(std::string(row.name) + "_exact", exact);
        RecordProperty(std::string(row.name) + "_listed", listed);
        EXPECT_GT(exact, 0);
    }
}

TEST(TapeMerge, ChecksumsOnlyWhereTheReadsHoldAChecksummedFormat) {
    // Text and a structure-only format give no checksummed format: two reads then cannot decide anything.
    QByteArray text = QByteArray(20, 0) + body(500, 3) + QByteArray(20, 0);
    EXPECT_TRUE(checksummedFormat({text, text}).isEmpty());
    EXPECT_EQ(checksummedFormatKeys(),
              (QStringList{QStringLiteral("pdp8-bin"), QStringLiteral("pdp11-abs")}));
    // A BIN tape is one segment under one checksum: the read whose segment verifies is taken whole.
    const QByteArray truth = spacewar();
    QByteArray bad = truth;
    const qint64 mid = tapeBody(truth).start + 2000;
    bad[mid] = char(quint8(bad[mid]) ^ 0x01);
    for (const QList<QByteArray>& reads : {QList<QByteArray>{bad, truth}, QList<QByteArray>{truth, bad}}) {
        const TapeMerge m = mergeTapes(reads);
        EXPECT_EQ(m.checksumFormat, QStringLiteral("pdp8-bin"));
        EXPECT_EQ(m.image, truth);
        EXPECT_TRUE(m.noMajority.isEmpty());
        ASSERT_EQ(m.byChecksum.size(), 1);
        EXPECT_EQ(m.byChecksum[0].reads, QList<int>{reads[0] == truth ? 0 : 1});
    }
}
