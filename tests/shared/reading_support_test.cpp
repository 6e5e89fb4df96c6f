// What both readings share: the bound on their hand-offs and the rate their windows show.
#include "handoff_order.h"
#include "rate_meter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(HandOffOrder, AReadingAtTheBoundWaitsUntilAHandOffEnds) {
    tvcore::HandOffOrder order;
    for (int i = 0; i < 3; ++i)
        order.take();
    std::atomic<bool> passed{false};
    std::thread maker([&] {
        order.waitBelow(3);
        passed = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!order.heldBack() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(order.heldBack());
    // Posting is not ending: the hand-off still holds its place until it is released.
    order.done(0);
    EXPECT_TRUE(order.heldBack());
    EXPECT_FALSE(passed);
    order.released();
    maker.join();
    EXPECT_TRUE(passed);
    EXPECT_FALSE(order.heldBack());
    EXPECT_EQ(order.pending(), 2);
}

struct RateStep {
    qint64 now;
    qint64 count;
    double rate;
};

TEST(RateMeter, MeasuresOverItsWindowAndEarlyFromItsStart) {
    // Frames a second over a second, nothing shown before the first second.
    tvcore::RateMeter tape(1000, 1000.0);
    for (const RateStep& s : {RateStep{500, 100, 0}, RateStep{1000, 300, 300}, RateStep{1500, 400, 300},
                              RateStep{2000, 800, 500}}) {
        SCOPED_TRACE(s.now);
        EXPECT_DOUBLE_EQ(tape.update(s.now, s.count), s.rate);
    }
    EXPECT_DOUBLE_EQ(tape.overall(2000, 800), 400);
    tape.restart();
    EXPECT_DOUBLE_EQ(tape.rate(), 0);
    EXPECT_DOUBLE_EQ(tape.update(900, 50), 0);

    // Cards a minute over three seconds, the rate since the start from half a second until then.
    tvcore::RateMeter deck(3000, 60000.0, 500);
    for (const RateStep& s : {RateStep{400, 1, 0}, RateStep{500, 2, 240}, RateStep{1000, 3, 180},
                              RateStep{3000, 30, 600}, RateStep{4000, 31, 600}, RateStep{6000, 60, 600}}) {
        SCOPED_TRACE(s.now);
        EXPECT_DOUBLE_EQ(deck.update(s.now, s.count), s.rate);
    }
}

} // namespace
