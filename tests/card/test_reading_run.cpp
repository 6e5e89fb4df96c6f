// The card-reading run against the simulated card board: what each pass hands on, in which order, and
// when the run ends.
#include "m600.h"
#include "m600a.h"
#include "m600b.h"
#include "notification_center.h"
#include "operation_queue.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Pass {
    qint64 module;
    qint64 nbre;
    QByteArray card;
};

// Sleep hook state: the run's eight ready polls call it; tests never sleep.
std::atomic<int> g_sleeps{0};
std::atomic<unsigned> g_sleptMs{0};
std::atomic<bool> g_stopOnFirstSleep{false};

void fakeSleep(unsigned ms) {
    ++g_sleeps;
    g_sleptMs += ms;
    if (g_stopOnFirstSleep.load()) card::stopit.store(true);
}

usbsim::Card makeCard(int n) {
    usbsim::Card c{};
    for (int col = 0; col < 80; ++col)
        c[col] = static_cast<uint16_t>((n * 131 + col * 7) & 0x0FFF);
    return c;
}

QByteArray bytesOf(const usbsim::Card& c) {
    return QByteArray(reinterpret_cast<const char*>(c.data()), 160);
}

class ReadingRun : public ::testing::Test {
protected:
    void SetUp() override {
        usbbackend::useSimulator();
        usbsim::resetBus();
        m600_set_sleep_function(&fakeSleep);
        g_sleeps = 0;
        g_sleptMs = 0;
        g_stopOnFirstSleep = false;
        card::stopit = false;
        card::uneCrt = false;
        m600_Init();
        m_token = tvcore::NotificationCenter::defaultCenter().addObserver(
            card::kM600Notif, [this](const tvcore::Notification& n) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_passes.push_back({n.userInfo.value("module").toLongLong(),
                                    n.userInfo.value("nbre").toLongLong(),
                                    n.userInfo.value("card").toByteArray()});
                if (onPass) onPass(m_passes.size());
            });
    }
    void TearDown() override {
        tvcore::NotificationCenter::defaultCenter().removeObserver(m_token);
        m600_close();
        usbsim::resetBus();
        m600_set_sleep_function(nullptr);
        card::stopit = false;
        card::uneCrt = false;
    }

    usbsim::CardBoard& plug(int cards) {
        QList<usbsim::Card> deck;
        for (int i = 0; i < cards; ++i)
            deck.append(makeCard(i));
        usbsim::CardBoard& b = usbsim::plugCardBoard(deck, 0);
        EXPECT_EQ(m600_open(), 0u);
        return b;
    }

    std::vector<Pass> run(bool single) {
        card::uneCrt = single;
        tvcore::OperationQueue queue;
        queue.setMaxConcurrentOperationCount(2);
        auto op = card::m600a::initialise(&card::m600b::initialise, &queue);
        EXPECT_TRUE(op);
        queue.addOperation(op);
        queue.waitUntilAllOperationsAreFinished();
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_passes;
    }

    std::function<void(size_t)> onPass;
    void clearPasses() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_passes.clear();
    }

private:
    int m_token = 0;
    std::mutex m_mutex;
    std::vector<Pass> m_passes;
};

TEST_F(ReadingRun, SingleCardModeMakesOnePassWithTheCard) {
    usbsim::CardBoard& board = plug(3);
    const std::vector<Pass> passes = run(true);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].module, 0);
    EXPECT_EQ(passes[0].nbre, 80);
    EXPECT_EQ(passes[0].card, bytesOf(makeCard(0)));
    EXPECT_EQ(board.cardsLeft(), 2);
}

TEST_F(ReadingRun, ContinuousModeEndsOnTheEmptyHopperAfterEveryCardInOrder) {
    const int n = 300; // enough for hand-offs to pile up behind the main thread
    plug(n);
    const std::vector<Pass> passes = run(false);
    ASSERT_EQ(passes.size(), size_t(n + 1));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(passes[i].module, 0);
        EXPECT_EQ(passes[i].nbre, 80);
        EXPECT_EQ(passes[i].card, bytesOf(makeCard(i)));
    }
    EXPECT_EQ(passes[n].module, 0x018);
    EXPECT_EQ(passes[n].nbre, 0);
}

TEST_F(ReadingRun, NotReadyReaderIsResetAndPolledEightTimesThenRead) {
    usbsim::CardBoard& board = plug(2);
    board.setNotReady(true);
    const std::vector<Pass> passes = run(false);
    EXPECT_EQ(board.resets(), 1);
    EXPECT_EQ(g_sleeps.load(), 8);
    EXPECT_EQ(g_sleptMs.load(), 8000u);
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0].card, bytesOf(makeCard(0)));
    EXPECT_EQ(passes[1].card, bytesOf(makeCard(1)));
    EXPECT_EQ(passes[2].module, 0x018);
}

TEST_F(ReadingRun, UnplugDuringARunEndsItWithNotFound) {
    usbsim::CardBoard& board = plug(10);
    // Exchanges alternate alarm read, card read: the fifth is the third pass's alarm read.
    board.failAt(5, usbsim::Fault::Unplug);
    const std::vector<Pass> passes = run(false);
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0].nbre, 80);
    EXPECT_EQ(passes[1].nbre, 80);
    EXPECT_EQ(passes[2].module, 0x041);
    EXPECT_EQ(passes[2].nbre, 0);
}

TEST_F(ReadingRun, TimeoutOnACardReadIsRetriedOnceAfterAReopen) {
    usbsim::CardBoard& board = plug(2);
    board.failAt(2, usbsim::Fault::Timeout);
    const std::vector<Pass> passes = run(false);
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0].card, bytesOf(makeCard(0)));
    EXPECT_EQ(passes[2].module, 0x018);
}

// A card reply cut short: the card has gone through the reader, so the run ends there as a device error
// instead of inventing the columns that did not arrive or reading the next card in its place; a short
// alarm reply is asked again.
TEST_F(ReadingRun, ShortRepliesNeverBecomeCards) {
    const struct {
        const char* name;
        int exchange; // odd: an alarm read, even: a card read
        int bytes;
        int cards;     // cards handed on before the end
        qint64 module; // of the last pass
    } rows[] = {
        {"card_cut_to_42_bytes", 6, 42, 2, 0x005},
        {"card_cut_to_161_bytes", 2, 161, 0, 0x005},
        {"empty_card_reply", 4, 0, 1, 0x005},
        {"empty_alarm_reply_is_asked_again", 3, 0, 4, 0x018},
        {"alarm_cut_to_one_byte_is_asked_again", 5, 1, 4, 0x018},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        usbsim::resetBus();
        usbsim::CardBoard& board = plug(4);
        board.shortReplyAt(row.exchange, row.bytes);
        const std::vector<Pass> passes = run(false);
        clearPasses();
        ASSERT_EQ(passes.size(), size_t(row.cards + 1));
        for (int i = 0; i < row.cards; ++i) {
            EXPECT_EQ(passes[i].module, 0);
            EXPECT_EQ(passes[i].nbre, 80);
            EXPECT_EQ(passes[i].card, bytesOf(makeCard(i))) << "card " << i;
        }
        EXPECT_EQ(passes.back().module, row.module);
        EXPECT_EQ(passes.back().nbre, 0);
    }
}

TEST_F(ReadingRun, StopIsSeenAfterThePassInProgressWhichKeepsItsCard) {
    usbsim::CardBoard& board = plug(5);
    board.setNotReady(true);
    g_stopOnFirstSleep = true; // the stop arrives during the wait after the reset
    const std::vector<Pass> passes = run(false);
    EXPECT_EQ(g_sleeps.load(), 8);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].module, 0x101);
    EXPECT_EQ(passes[0].nbre, 80);
    EXPECT_EQ(passes[0].card, bytesOf(makeCard(0)));
    EXPECT_EQ(board.cardsLeft(), 4);
}

TEST_F(ReadingRun, AlarmWordWithoutMeaningKeepsPollingUntilStopped) {
    usbsim::CardBoard& board = plug(3);
    board.setAlarmWord(0x0010);
    // More passes than the run may keep ahead of its hand-offs: it must neither block nor lose any.
    const size_t stopAfter = card::m600a::kMaxPendingHandoffs + 40;
    onPass = [&](size_t count) {
        if (count == stopAfter) card::stopit = true;
    };
    const std::vector<Pass> passes = run(false);
    ASSERT_GT(passes.size(), stopAfter);
    for (size_t i = 0; i + 1 < passes.size(); ++i) {
        EXPECT_EQ(passes[i].module, 0);
        EXPECT_EQ(passes[i].nbre, 0);
    }
    EXPECT_EQ(passes.back().module, 0x101);
    EXPECT_EQ(board.cardsLeft(), 3);
}

TEST(ReadingHandoff, CopiesTheCardAtCreation) {
    uint16_t words[80];
    for (int i = 0; i < 80; ++i)
        words[i] = uint16_t(i);
    auto b = card::m600b::initialise(0x018, 80, words);
    std::memset(words, 0xFF, sizeof words);
    ASSERT_EQ(b->card.size(), 160);
    uint16_t back[80];
    std::memcpy(back, b->card.constData(), 160);
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(back[i], i);
    EXPECT_EQ(b->module, 0x018);
    EXPECT_EQ(b->nbr, 80);
}

TEST(ReadingHandoff, RunNeedsAHandoffClassAndAQueue) {
    tvcore::OperationQueue queue;
    EXPECT_FALSE(card::m600a::initialise(nullptr, &queue));
    EXPECT_FALSE(card::m600a::initialise(&card::m600b::initialise, nullptr));
}

TEST(ReadingHandoff, PassesPostInTicketOrderEvenWhenTwoRunAtOnce) {
    // Once the run has left its slot the queue may start two hand-offs together; they must still post
    // one after the other in pass order.
    auto order = std::make_shared<card::PassOrder>();
    std::vector<qint64> seen;
    std::mutex m;
    const int token = tvcore::NotificationCenter::defaultCenter().addObserver(
        card::kM600Notif, [&](const tvcore::Notification& n) {
            std::lock_guard<std::mutex> lock(m);
            seen.push_back(n.userInfo.value("module").toLongLong());
            // Long enough for the other hand-offs to reach their turn while this one posts.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        });
    {
        tvcore::OperationQueue queue;
        queue.setMaxConcurrentOperationCount(4);
        std::vector<std::shared_ptr<card::m600b>> ops;
        for (int i = 0; i < 40; ++i) {
            auto b = card::m600b::initialise(i, 0, nullptr);
            b->setOrder(order, order->take());
            ops.push_back(b);
        }
        for (const auto& b : ops)
            queue.addOperation(b);
        ops.clear();
        queue.waitUntilAllOperationsAreFinished();
    }
    tvcore::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(seen.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_EQ(order->pending(), 0);
}

} // namespace
