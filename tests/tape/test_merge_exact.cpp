// Merge checked against an exhaustive reference: for short tapes over two to four symbols (so that runs and
// equal neighbours are common) read three or five times with any faults, every candidate tape is tried and
// the ones that explain the reads with the fewest faults kept. An undecided-free merge must give exactly
// the one cheapest; where several are as cheap, merge must list a place and keep one of them; and every
// order of the reads must give the same answer.
#include "compare.h"
#include "record_median.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace tape;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kScale = 20; // the sanitizer builds run many times slower
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kScale = 20;
#else
constexpr int kScale = 1;
#endif
#else
constexpr int kScale = 1;
#endif

// ---- The reference: simple enough to trust by reading it --------------------------------------------

// Changed, dropped and added frames, each one fault: the textbook edit distance.
int faultsBetween(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diag = row[0];
        row[0] = int(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({diag + (a[i - 1] == b[j - 1] ? 0 : 1), up + 1, row[j - 1] + 1});
            diag = up;
        }
    }
    return row[b.size()];
}

int faultsOf(const std::string& tape, const std::vector<std::string>& reads) {
    int sum = 0;
    for (const std::string& r : reads)
        sum += faultsBetween(tape, r);
    return sum;
}

// Every tape that needs the fewest faults to explain the reads. Taking one read as the tape costs some U
// faults, so the cheapest tape needs at most U, spread over the n reads: it is within U / n faults of at
// least one read. Every tape that close to some read, over the symbols the reads hold (a symbol no read
// holds is never cheapest), is tried.
std::set<std::string> cheapestTapes(const std::vector<std::string>& reads, int* least) {
    // (The candidates are tried with a running bound: a tape already dearer than the cheapest so far is
    // not looked at further, which changes nothing of which tapes are cheapest.)
    std::string symbols;
    for (const std::string& r : reads)
        for (char c : r)
            if (symbols.find(c) == std::string::npos) symbols += c;
    int bound = std::numeric_limits<int>::max();
    for (const std::string& r : reads)
        bound = std::min(bound, faultsOf(r, reads));
    const int radius = bound / int(reads.size());
    std::set<std::string> near(reads.begin(), reads.end()), frontier = near;
    for (int step = 0; step < radius; ++step) {
        std::set<std::string> grown;
        for (const std::string& t : frontier) {
            for (size_t i = 0; i <= t.size(); ++i) {
                if (i < t.size()) grown.insert(t.substr(0, i) + t.substr(i + 1)); // a frame fewer
                for (char c : symbols) {
                    grown.insert(t.substr(0, i) + c + t.substr(i));                       // a frame more
                    if (i < t.size()) grown.insert(t.substr(0, i) + c + t.substr(i + 1)); // changed
                }
            }
        }
        frontier.clear();
        for (const std::string& t : grown)
            if (near.insert(t).second) frontier.insert(t);
    }
    std::set<std::string> best;
    *least = bound;
    for (const std::string& t : near) {
        int f = 0;
        for (size_t k = 0; k < reads.size() && f <= *least; ++k)
            f += faultsBetween(t, reads[k]);
        if (f < *least) {
            *least = f;
            best.clear();
        }
        if (f == *least) best.insert(t);
    }
    return best;
}

// ---- The cases -----------------------------------------------------------------------------------

std::string asString(const QByteArray& b) {
    return std::string(b.constData(), size_t(b.size()));
}
QByteArray asBytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

// A read of tape with up to maxFaults faults of every kind: changed frames, drops, and additions that
// repeat a neighbour (in the same run) or not.
std::string misread(const std::string& tape, int symbols, int maxFaults, QRandomGenerator& g) {
    std::string r = tape;
    const int faults = int(g.bounded(maxFaults + 1));
    for (int f = 0; f < faults; ++f) {
        const int kind = int(g.bounded(4));
        const size_t at = r.empty() ? 0 : size_t(g.bounded(int(r.size())));
        const char other = char(1 + g.bounded(symbols));
        if (r.empty() || kind == 3) {
            r.insert(at, 1, other);
        } else if (kind == 0) {
            r[at] = other == r[at] ? char(1 + (r[at] % symbols)) : other;
        } else if (kind == 1) {
            r.erase(at, 1);
        } else {
            r.insert(at, 1, r[at]); // a frame read twice
        }
    }
    return r;
}

struct Outcome {
    QByteArray image;
    QList<qint64> places;
    bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "[";
    for (char c : o.image)
        *os << char(c < 10 ? '0' + c : c);
    *os << "] places";
    for (qint64 p : o.places)
        *os << " " << p;
}

Outcome mergeOf(const std::vector<std::string>& reads) {
    QList<QByteArray> in;
    for (const std::string& r : reads)
        in << asBytes(r);
    const tvcore::MergeResult m = tvcore::mergeRecords(in, 1, 1);
    Outcome o{m.merged, {}};
    for (const tvcore::NoMajority& p : m.noMajority)
        o.places << p.record;
    return o;
}

std::string show(const std::vector<std::string>& reads) {
    std::string s;
    for (const std::string& r : reads) {
        s += "[";
        for (char c : r)
            s += char('0' + c);
        s += "] ";
    }
    return s;
}

} // namespace

TEST(MergeExact, TheReferenceFindsTheCheapestByHand) {
    int least = 0;
    // Two of three alike: that read is the tape.
    EXPECT_EQ(cheapestTapes({"abc", "abc", "abd"}, &least), std::set<std::string>({"abc"}));
    EXPECT_EQ(least, 1);
    // A run read N+1, N and N-1 times: N.
    EXPECT_EQ(cheapestTapes({"xaaaay", "xaaay", "xaay"}, &least), std::set<std::string>({"xaaay"}));
    EXPECT_EQ(least, 2);
    // Three different frames at one place: each explains the reads with two faults.
    EXPECT_EQ(cheapestTapes({"xay", "xby", "xcy"}, &least), std::set<std::string>({"xay", "xby", "xcy"}));
    EXPECT_EQ(least, 2);
}

// Every undecided-free result is the one cheapest tape; every tie is listed; no order of the reads changes
// the answer.
TEST(MergeExact, AgreesWithTheExhaustiveReference) {
    QRandomGenerator g(31);
    // The default keeps the test within seconds; MERGE_EXACT_CASES asks for more (100,000 and beyond).
    const int cases = qEnvironmentVariableIsSet("MERGE_EXACT_CASES")
                          ? qEnvironmentVariableIntValue("MERGE_EXACT_CASES")
                          : 10000 / kScale;
    int unique = 0, tied = 0;
    for (int c = 0; c < cases; ++c) {
        // Mostly three reads of up to 12 frames; every tenth case five reads of up to 6 (the search for
        // five grows as the fifth power of their length).
        const bool five = c % 10 == 9;
        const int symbols = 2 + int(g.bounded(3));
        const int length = 1 + int(g.bounded(five ? 6 : 12));
        std::string tape;
        for (int i = 0; i < length; ++i)
            tape += char(1 + g.bounded(symbols));
        // Up to two faults a read, four in all (the reference's work grows fast with the faults), and
        // now and then more.
        const int budget = c % 20 == 0 ? 8 : 4;
        std::vector<std::string> reads;
        int left = budget;
        for (int k = 0; k < (five ? 5 : 3); ++k) {
            reads.push_back(misread(tape, symbols, qMin(2, left), g));
            left -= faultsBetween(tape, reads.back());
            left = qMax(0, left);
        }
        int least = 0;
        const std::set<std::string> best = cheapestTapes(reads, &least);
        const Outcome got = mergeOf(reads);
        SCOPED_TRACE(show(reads));
        if (best.size() == 1) {
            ++unique;
            ASSERT_TRUE(got.places.isEmpty()) << "one cheapest tape, yet places listed";
            ASSERT_EQ(asString(got.image), *best.begin());
        } else {
            ++tied;
            ASSERT_FALSE(got.places.isEmpty()) << best.size() << " tapes as cheap, none listed";
            ASSERT_TRUE(best.count(asString(got.image))) << "kept a tape that is not among the cheapest";
        }
        std::vector<std::string> other = reads;
        if (c % 16 == 0) {
            std::sort(other.begin(), other.end());
            do {
                ASSERT_EQ(mergeOf(other), got) << "another order: " << show(other);
            } while (std::next_permutation(other.begin(), other.end()));
        } else {
            std::reverse(other.begin(), other.end());
            std::swap(other[0], other[size_t(c) % other.size()]);
            ASSERT_EQ(mergeOf(other), got) << "another order: " << show(other);
        }
    }
    RecordProperty("unique", unique);
    RecordProperty("tied", tied);
    EXPECT_GT(tied, cases / 50); // the cases do reach ties
}

// The search itself, on stretches too long to try every tape: against the reference where both can run.
TEST(MergeExact, MedianSearchAgreesWithTheReference) {
    QRandomGenerator g(7);
    for (int c = 0; c < 800 / kScale; ++c) {
        const int symbols = 2 + int(g.bounded(3));
        std::string tape;
        for (int i = 0, n = int(g.bounded(10)); i < n; ++i)
            tape += char(1 + g.bounded(symbols));
        std::vector<std::string> reads;
        QList<QByteArray> versions;
        for (int k = 0, n = c % 3 == 0 ? 5 : c % 3 == 1 ? 4 : 3; k < n; ++k) {
            reads.push_back(misread(tape, symbols, 3, g));
            versions << asBytes(reads.back());
        }
        int least = 0;
        const std::set<std::string> best = cheapestTapes(reads, &least);
        const tvcore::MedianResult m = tvcore::medianOf(versions, 1, qint64(1) << 30);
        SCOPED_TRACE(show(reads));
        ASSERT_NE(m.outcome, tvcore::MedianResult::TooLarge);
        EXPECT_EQ(m.faults, least);
        EXPECT_EQ(m.outcome == tvcore::MedianResult::Unique, best.size() == 1);
        EXPECT_TRUE(best.count(asString(m.image)));
    }
}

// The shapes of damage that once gave a wrong image with nothing listed.
TEST(MergeExact, ReportedShapesOfDamage) {
    struct Row {
        const char* name;
        QList<QByteArray> reads;
        QByteArray image; // expected image, when decided
        bool undecided;   // a place must be listed
    };
    const QByteArray nine = QByteArray::fromHex("1122339135445566");
    const QByteArray twice91 = QByteArray::fromHex("112233919135445566");
    const QByteArray twice35 = QByteArray::fromHex("112233913535445566");
    // Runs of 1,000 to 5,000 equal frames; two reads each read one frame twice and lose another far away.
    QByteArray runs;
    QRandomGenerator g(60000);
    while (runs.size() < 60000)
        runs += QByteArray(1000 + g.bounded(4001), char(1 + g.bounded(255)));
    QByteArray runsA = runs, runsB = runs;
    runsA.insert(12345, runs[12345]);
    runsA.remove(40000, 1);
    runsB.remove(23456, 1);
    runsB.insert(51000, runs[51000]);
    // One run read N+1, N and N-1 frames long.
    const QByteArray run = QByteArray::fromHex("4142") + QByteArray(40, 'x') + QByteArray::fromHex("4344");
    QByteArray longer = run, shorter = run;
    longer.insert(20, 'x');
    shorter.remove(30, 1);
    // A run one read lost a frame of, single frames of it changed in all three reads at different places:
    // taking each changed frame as a dropped one explains the reads with three faults, one fewer than a
    // run of the full length needs (a drop and three changes), so the run is one frame short.
    QByteArray c1 = shorter, c2 = run, c3 = run;
    c1[5] = 'y';
    c2[25] = 'z';
    c3[35] = 'w';
    QByteArray oneShort = run;
    oneShort.remove(2, 1);
    // The run read N+1 and N-1 times with a frame of each changed: the changes are the extra frame and
    // the lost one's neighbour, and N needs three faults, the others more.
    QByteArray t1 = longer, t2 = shorter;
    t1[5] = 'y';
    t2[25] = 'z';
    const Row rows[] = {
        {"TwoFramesReadTwice", {nine, twice91, twice35}, {}, true},
        {"RunLengthVoted", {longer, run, shorter}, run, false},
        {"RunWithChangesInEveryRead", {c1, c2, c3}, oneShort, false},
        {"RunLengthsWithChanges", {t1, t2, run}, run, false},
        {"RunLengthsSplitEvenly", {longer, longer, shorter, shorter}, {}, true},
        {"LongRunsDoubledAndDropped", {runsA, runs, runsB}, runs, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QList<QByteArray> order = row.reads;
        std::sort(order.begin(), order.end());
        Outcome first;
        bool have = false;
        do {
            const tvcore::MergeResult m = tvcore::mergeRecords(order, 1, 1);
            Outcome o{m.merged, {}};
            for (const tvcore::NoMajority& p : m.noMajority)
                o.places << p.record;
            if (row.undecided) {
                EXPECT_FALSE(o.places.isEmpty());
            } else {
                EXPECT_TRUE(o.places.isEmpty());
                EXPECT_EQ(o.image, row.image);
            }
            if (have) {
                EXPECT_EQ(o, first);
            }
            first = o;
            have = true;
        } while (std::next_permutation(order.begin(), order.end()));
        // The tape's own merge says the same, with its leaders.
        const TapeMerge t = mergeTapes(row.reads);
        EXPECT_EQ(t.noMajority.isEmpty(), !row.undecided);
        if (!row.undecided) {
            EXPECT_EQ(t.image, row.image);
        }
    }
}
