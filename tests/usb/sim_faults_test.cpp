// The fault lists of --sim-faults, and the faults they place on a simulated board as the wire sees them.
#include "sim_faults.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <usb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

// One accepted --sim-faults list and the plan it must give. The random, seed and probability
// fields are compared for every row, so a row without a random item gives zeros there.
struct GoodList {
    const char* name;
    const char* text;
    std::string faults; // kind letter, exchange and bytes of each placed fault
    bool random;
    uint64_t seed;
    double probability;
};

// Renders each placed fault as its kind letter, its exchange and, for a short reply only, ":" and
// the byte count, each followed by a space. For example, short@5:10 gives "C5:10 ". Random
// settings are left out, so a plan made only of random gives "".
std::string describe(const SimFaultPlan& plan) {
    std::string out;
    for (const SimFault& f : plan.faults) {
        // The kind indexes the letter string, so the letters follow the order of SimFault's kinds:
        // timeout T, write error W, unplug U, stale S and short C, as the rows show.
        out += "TWUSC"[f.kind];
        out += std::to_string(f.exchange);
        if (f.kind == SimFault::Short) out += ":" + std::to_string(f.bytes);
        out += ' ';
    }
    return out;
}

// Placed faults keep the order of the list rather than being sorted by exchange; for example,
// unplug@9 renders before stale@4. Kind names ignore case, spaces around items are dropped, and a
// seed may be as large as the largest 64-bit value.
TEST(SimFaultList, GoodListsGiveTheirPlan) {
    const GoodList rows[] = {
        {"one", "timeout@3", "T3 ", false, 0, 0},
        {"each_kind", "timeout@1,write-error@2,unplug@9,stale@4,short@5:10", "T1 W2 U9 S4 C5:10 ", false, 0,
         0},
        {"spaces_and_case", " Stale@2 , SHORT@4:0 ", "S2 C4:0 ", false, 0, 0},
        {"random", "random:42:0.08", "", true, 42, 0.08},
        {"random_with_placed", "unplug@30,random:18446744073709551615:1", "U30 ", true,
         18446744073709551615ull, 1.0},
        {"random_never", "random:7:0", "", true, 7, 0.0},
    };
    for (const GoodList& row : rows) {
        SCOPED_TRACE(row.name);
        SimFaultPlan plan;
        QString error;
        // ASSERT ends the whole test at the first list that does not parse, and shows the parser's
        // message.
        ASSERT_TRUE(parseSimFaults(QString::fromLatin1(row.text), &plan, &error)) << error.toStdString();
        EXPECT_EQ(describe(plan), row.faults);
        EXPECT_EQ(plan.random, row.random);
        EXPECT_EQ(plan.seed, row.seed);
        EXPECT_DOUBLE_EQ(plan.probability, row.probability);
    }
}

// Each row pairs a refused list with a fragment its message must hold. Some rows fail only after
// valid items, such as timeout@1 before an empty item.
TEST(SimFaultList, BadListsAreRefusedWithTheItemAndLeaveThePlan) {
    const struct {
        const char* text;
        const char* says;
    } rows[] = {
        {"", "empty"},
        {"timeout", "'timeout'"},
        {"timeout@0", "'timeout@0'"},
        {"timeout@-2", "'timeout@-2'"},
        {"timeout@x", "'timeout@x'"},
        {"timeout@1,,stale@2", "empty item"},
        {"short@3", "short@K:BYTES"},
        {"short@3:-1", "BYTES"},
        {"short@3:4:5", "short@K:BYTES"},
        {"blip@3", "unknown fault 'blip'"},
        {"random:1", "random:SEED:P"},
        {"random:x:0.1", "seed"},
        {"random:-1:0.1", "seed"},
        {"random:1:1.5", "probability"},
        {"random:1:-0.1", "probability"},
        {"random:1:nan", "probability"},
        {"random:1:0.1,random:2:0.1", "only one random"},
        {"timeout@2,stale@2", "exchange 2 already has a fault"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        SimFaultPlan plan;
        // A sentinel fault placed before parsing. If it is still there alone afterwards, the
        // refused list neither cleared the plan nor appended the items it had already read.
        plan.faults.append(SimFault{SimFault::Unplug, 99, 0});
        QString error;
        EXPECT_FALSE(parseSimFaults(QString::fromLatin1(row.text), &plan, &error));
        EXPECT_TRUE(error.startsWith(QLatin1String("--sim-faults: "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(row.says))) << error.toStdString();
        ASSERT_EQ(plan.faults.size(), 1);
        EXPECT_EQ(plan.faults[0].exchange, 99);
    }
}

// The identifiers plug() gives the board and open() looks for.
constexpr uint16_t kVendor = 0x2a2a;
constexpr uint16_t kProduct = 0xf00d;

// Exchanges with a tape board straight on the wire, one letter each: '.' a whole reply, 'T' a time-out,
// 'W' a write error, 'S' a stale handle (reopened for the next exchange), 'C' a reply cut short, 'U' the
// board gone.
class SimFaultWire : public ::testing::Test {
public:
    // The backend is switched to the simulator before the bus is reset and usb_init runs, so these
    // calls reach the simulated bus.
    void SetUp() override {
        usbbackend::useSimulator();
        usbsim::resetBus();
        usb_init();
    }
    void TearDown() override {
        if (h) usb_close(h);
        usbsim::resetBus();
    }

    // 100000 frames outlast the longest run, since 4000 exchanges of 16 frames ask for 64000.
    usbsim::TapeBoard& plug() { return usbsim::plugTapeBoard(kVendor, kProduct, QByteArray(100000, 'x')); }

    // Rescans the bus and opens the first device with both identifiers, then sets configuration 2
    // and claims interface 0. It is false when no such device exists or any step fails. h keeps
    // what usb_open gave even when a later step fails.
    bool open() {
        usb_find_busses();
        usb_find_devices();
        for (struct usb_bus* bus = usb_busses; bus; bus = bus->next)
            for (struct usb_device* dev = bus->devices; dev; dev = dev->next)
                if (dev->descriptor.idVendor == kVendor && dev->descriptor.idProduct == kProduct) {
                    h = usb_open(dev);
                    return h && usb_set_configuration(h, 2) == 0 && usb_claim_interface(h, 0) == 0;
                }
        return false;
    }

    // Each exchange writes a 36-byte request whose first bytes are 0, 16 and 1, then reads a
    // 35-byte reply.
    std::string exchanges(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            char buf[36] = {0, 16, 1};
            const int w = usb_bulk_write(h, 1, buf, 36, 2000);
            // A write answered with -EPIPE is a write error, and no read follows it.
            if (w == -EPIPE) {
                out += 'W';
                continue;
            }
            // -ENODEV on the write means the handle is stale, so it is closed and the board
            // reopened. If no board can be reopened, the board is gone; the string ends with U
            // because there is no handle left to exchange on.
            if (w == -ENODEV) {
                usb_close(h);
                h = nullptr;
                if (!open()) return out + 'U';
                out += 'S';
                continue;
            }
            const int r = usb_bulk_read(h, 0x82, buf, 35, 2000);
            // Any read shorter than 35 bytes that is not a time-out counts as a cut reply.
            out += r == -ETIMEDOUT ? 'T' : r < 35 ? 'C' : '.';
        }
        return out;
    }

    // A fresh board with the faults of `list`, and its first n exchanges.
    std::string run(const char* list, int n) {
        // Each run resets the bus and plugs a new board, so counters start at zero and board
        // points only at this run's board.
        SimFaultPlan plan;
        QString error;
        EXPECT_TRUE(parseSimFaults(QString::fromLatin1(list), &plan, &error)) << error.toStdString();
        if (h) usb_close(h);
        h = nullptr;
        usbsim::resetBus();
        board = &plug();
        // Faults are applied before opening, so exchange 1 is the first exchange after open.
        applySimFaults(*board, plan);
        EXPECT_TRUE(open());
        return exchanges(n);
    }

    usb_dev_handle* h = nullptr;
    usbsim::Board* board = nullptr; // the board of the latest run
};

TEST_F(SimFaultWire, PlacedFaultsHitTheirExchange) {
    // Exchange 1 gets a whole reply, 2 times out, 3 fails to write, 4 finds the handle stale and
    // reopens, 5 is cut to 10 bytes and 6 is whole. That makes four faults.
    EXPECT_EQ(run("timeout@2,write-error@3,stale@4,short@5:10", 6), ".TWSC.");
    EXPECT_EQ(board->counters().faults, 4) << "the board counts the faults it met";
    // Exchanges 1 and 2 are whole and 3 finds the board gone, so the string stops at three letters
    // although five were asked.
    EXPECT_EQ(run("unplug@3", 5), "..U");
    EXPECT_EQ(board->counters().faults, 1);
    // A cut that leaves the whole reply is no fault.
    EXPECT_EQ(run("short@2:64", 3), "...");
    // A 64-byte cut does not shorten the 35-byte reply, so nothing is counted.
    EXPECT_EQ(board->counters().faults, 0);
}

TEST_F(SimFaultWire, RandomFaultsFollowTheSeed) {
    // With probability 0.25 over 4000 exchanges about 1000 are faulted; the bounds 850 and 1150
    // allow for the draw.
    const std::string a = run("random:11:0.25", 4000);
    const auto faulted = std::count_if(a.begin(), a.end(), [](char c) { return c != '.'; });
    EXPECT_EQ(board->counters().faults, faulted);
    EXPECT_EQ(run("random:11:0.25", 4000), a) << "the same seed faults the same exchanges";
    EXPECT_NE(run("random:12:0.25", 4000), a);
    EXPECT_GT(faulted, 850);
    EXPECT_LT(faulted, 1150);
    for (char kind : std::string("TWSC"))
        EXPECT_GT(std::count(a.begin(), a.end(), kind), 150) << kind;
    EXPECT_EQ(a.find('U'), std::string::npos) << "a random fault never unplugs the board";

    // The two ends of the probability range: 0 faults nothing, and 1 faults every exchange.
    EXPECT_EQ(run("random:11:0", 200), std::string(200, '.'));
    const std::string all = run("random:11:1", 200);
    EXPECT_EQ(all.find('.'), std::string::npos);
    // A placed fault takes the place of the drawn one.
    EXPECT_EQ(run("random:11:1,unplug@4", 10).substr(3), "U");
}

// useSimFaults refuses while no simulated board is plugged, naming --simulate. Once a board is
// plugged it still refuses a bad list, and it applies a good one to that board, which then times
// out on exchange 2.
TEST_F(SimFaultWire, ProgramsNeedASimulatedBoard) {
    QString error;
    EXPECT_FALSE(useSimFaults(QStringLiteral("timeout@1"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("--simulate"))) << error.toStdString();
    plug();
    EXPECT_FALSE(useSimFaults(QStringLiteral("timeout@"), &error));
    ASSERT_TRUE(useSimFaults(QStringLiteral("timeout@2"), &error)) << error.toStdString();
    ASSERT_TRUE(open());
    EXPECT_EQ(exchanges(3), ".T.");
}

} // namespace
