// The card library against the simulated card board: opening, the status bitmaps, the card-read pass for
// each kind of alarm word, the reopen-and-retry rule, the column conversion, and two threads at once.
#include "m600.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using usbsim::Card;
using usbsim::Fault;

std::atomic<int> g_sleeps{0};
std::atomic<unsigned> g_sleptMs{0};
void recordSleep(unsigned ms) {
    ++g_sleeps;
    g_sleptMs += ms;
}

// A card whose column c holds `seed + c` in its 12 row bits, so that cards and columns are told apart.
Card numberedCard(uint16_t seed) {
    Card card{};
    for (int c = 0; c < 80; ++c)
        card[size_t(c)] = uint16_t((seed + c) & 0x0FFF);
    return card;
}

class M600Usb : public ::testing::Test {
protected:
    void SetUp() override {
        usbbackend::useSimulator();
        usbsim::resetBus();
        m600_set_sleep_function(&recordSleep);
        g_sleeps = 0;
        g_sleptMs = 0;
        ASSERT_EQ(m600_Init(), 0);
    }
    void TearDown() override {
        m600_close();
        m600_cleanup();
        m600_set_sleep_function(nullptr);
        EXPECT_EQ(usbsim::busCounters().invalidHandleUses, 0) << "a closed or null handle reached the bus";
    }
    usbsim::CardBoard& plugDeck(int cards) {
        QList<Card> deck;
        for (int i = 0; i < cards; ++i)
            deck.append(numberedCard(uint16_t(0x100 * (i + 1))));
        return usbsim::plugCardBoard(deck);
    }
};

TEST_F(M600Usb, NoReaderOnTheBus) {
    usbsim::plugOtherDevice(0x2A2A, 0xF00D); // the tape board is not a card reader
    EXPECT_EQ(m600_open(), 0x041u);
    EXPECT_FALSE(isM600Open());
    EXPECT_EQ(m600_get_state(), 0x041u);
    EXPECT_FALSE(find_m600_device());
    EXPECT_EQ(m600_read_card(), 0x041u);
}

TEST_F(M600Usb, OpenUsesFirstReaderAndCloseEndsIt) {
    auto& first = plugDeck(1);
    auto& second = plugDeck(1);
    EXPECT_TRUE(find_m600_device());
    EXPECT_EQ(first.counters().opens, 0) << "probing opens nothing";
    ASSERT_EQ(m600_open(), 0u);
    ASSERT_TRUE(isM600Open());
    EXPECT_EQ(myhandle->ep_req, 1);
    EXPECT_EQ(myhandle->ep_rep, 0x82);
    EXPECT_EQ(first.openHandles(), 1);
    EXPECT_EQ(second.counters().opens, 0);
    // Opening again replaces the open reader rather than leaving it claimed.
    ASSERT_EQ(m600_open(), 0u);
    EXPECT_EQ(first.openHandles(), 1);
    EXPECT_EQ(first.counters().closes, 1);
    m600_close();
    EXPECT_FALSE(isM600Open());
    EXPECT_EQ(first.openHandles(), 0);
    EXPECT_EQ(first.counters().closes, 2);
}

TEST_F(M600Usb, RefusedConfigurationOrInterfaceLeavesNothingOpen) {
    for (auto refuse : {&usbsim::Board::setRefuseOpen, &usbsim::Board::setRefuseConfiguration,
                        &usbsim::Board::setRefuseInterface}) {
        usbsim::resetBus();
        auto& board = plugDeck(1);
        (board.*refuse)(true);
        EXPECT_EQ(m600_open(), 0x005u);
        EXPECT_FALSE(isM600Open());
        EXPECT_EQ(board.openHandles(), 0);
    }
}

TEST(M600Bitmaps, AlarmsToBitmap) {
    const std::pair<uint16_t, unsigned> rows[] = {
        {0x0000, 0x000}, {0x0001, 0x008}, {0x0002, 0x018}, {0x0003, 0x018}, {0x0004, 0x028}, {0x0005, 0x028},
        {0x0006, 0x018}, {0x0008, 0x088}, {0x0009, 0x088}, {0x000A, 0x018}, {0x000C, 0x028}, {0x000F, 0x018},
        {0x0010, 0x000}, {0x8000, 0x000}, {0xFFF1, 0x008}, {0xFFFF, 0x018},
    };
    for (auto [word, bitmap] : rows)
        EXPECT_EQ(alarms_to_bitmap(word), bitmap) << "alarm word " << word;
}

TEST(M600Bitmaps, ErrorToBitmap) {
    const std::pair<int, unsigned> rows[] = {
        {0, 0x000}, {1, 0x003}, {2, 0x005}, {3, 0x003},  {4, 0x041},    {5, 0x003},    {6, 0x005},
        {7, 0x005}, {8, 0x101}, {9, 0x003}, {-1, 0x003}, {-110, 0x003}, {1000, 0x003},
    };
    for (auto [code, bitmap] : rows)
        EXPECT_EQ(error_to_bitmap(code), bitmap) << "code " << code;
}

struct PassCase {
    const char* name;
    bool notReadyUntilReset;
    std::optional<uint16_t> forcedAlarm;
    int deck;
    unsigned bitmap;
    bool cardStored;
    uint16_t alarmsAfter;
    int resets;
    int sleeps;
};

class M600Pass : public M600Usb, public ::testing::WithParamInterface<PassCase> {};

TEST_P(M600Pass, ReadsResetsOrStopsAsTheAlarmWordSays) {
    const PassCase& c = GetParam();
    auto& board = plugDeck(c.deck);
    board.setNotReady(c.notReadyUntilReset);
    board.setAlarmWord(c.forcedAlarm);
    ASSERT_EQ(m600_open(), 0u);
    std::fill(std::begin(card_buffer), std::end(card_buffer), uint16_t(0xABCD));

    EXPECT_EQ(m600_read_card(), c.bitmap);
    EXPECT_EQ(alarms, c.alarmsAfter);
    EXPECT_EQ(board.resets(), c.resets);
    EXPECT_EQ(g_sleeps.load(), c.sleeps);
    EXPECT_EQ(g_sleptMs.load(), unsigned(c.sleeps) * 1000u);
    EXPECT_EQ(board.cardReads(), c.cardStored ? 1 : 0);
    const Card expected = c.cardStored ? numberedCard(0x100) : Card{};
    for (int col = 0; col < 80; ++col) {
        ASSERT_EQ(card_buffer[col], c.cardStored ? expected[size_t(col)] : uint16_t(0xABCD))
            << "column " << col;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AlarmWords, M600Pass,
    ::testing::Values(PassCase{"Ready", false, std::nullopt, 2, 0x000, true, 0, 0, 0},
                      PassCase{"NotReadyThenReadyAfterReset", true, std::nullopt, 2, 0x000, true, 0, 1, 8},
                      PassCase{"StillNotReadyAfterTheWait", false, uint16_t(0x0008), 2, 0x088, true, 8, 1, 8},
                      PassCase{"NotReadyWithAlarm1", false, uint16_t(0x0009), 2, 0x008, false, 1, 0, 0},
                      PassCase{"NotReadyWithAlarm2", false, uint16_t(0x000A), 2, 0x018, false, 2, 0, 0},
                      PassCase{"Alarm4", false, uint16_t(0x0004), 2, 0x028, false, 4, 0, 0},
                      PassCase{"HighBitsOnly", false, uint16_t(0x0010), 2, 0x000, false, 0x10, 0, 0},
                      PassCase{"HopperEmpty", false, std::nullopt, 0, 0x018, false, 2, 0, 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(M600Usb, ColumnsAreComplementedFromLittleEndianWire) {
    Card card{};
    card[0] = 0xEDCB; // wire 0x1234
    card[1] = 0xFFFF; // wire 0x0000
    card[79] = 0x0001;
    usbsim::plugCardBoard({card, card});
    ASSERT_EQ(m600_open(), 0u);

    unsigned char raw[M600_REPLY_SIZE] = {M600_CMD_READ_CARD};
    ASSERT_EQ(send_recv_cmd_or_reopen(myhandle, raw), 0);
    EXPECT_EQ(raw[2], 0x34);
    EXPECT_EQ(raw[3], 0x12);
    EXPECT_EQ(raw[4], 0x00);
    EXPECT_EQ(raw[5], 0x00);

    uint16_t dest[80];
    uint16_t word = 0xFFFF;
    int columns = 0;
    ASSERT_EQ(m600_read_card_into(dest, &word, &columns), 0);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(dest[0], 0xEDCB);
    EXPECT_EQ(dest[1], 0xFFFF);
    EXPECT_EQ(dest[2], 0x0000);
    EXPECT_EQ(dest[79], 0x0001);
}

struct RetryCase {
    const char* name;
    std::vector<std::pair<int, Fault>> faults;
    int code;
    int opens, closes, writes;
};

class M600Retry : public M600Usb, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(M600Retry, OneReopenAndOneRetry) {
    const RetryCase& c = GetParam();
    auto& board = plugDeck(1);
    ASSERT_EQ(m600_open(), 0u);
    usb_dev_handle* const before = myhandle->usb_handle;
    for (auto [k, f] : c.faults)
        board.failAt(k, f);
    EXPECT_EQ(m600_read_alarms(), c.code);
    const auto n = board.counters();
    EXPECT_EQ(n.opens, c.opens);
    EXPECT_EQ(n.closes, c.closes);
    EXPECT_EQ(n.writes, c.writes);
    EXPECT_EQ(alarms, 0) << "0 after a failed read, and the full hopper's word after a good one";
    if (c.code == M600_ERROR_NOT_FOUND) {
        EXPECT_EQ(myhandle->usb_handle, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, M600Retry,
    ::testing::Values(RetryCase{"Clean", {}, 0, 1, 0, 1},
                      RetryCase{"TimeoutOnce", {{1, Fault::Timeout}}, 0, 2, 1, 2},
                      RetryCase{"StaleHandle", {{1, Fault::StaleHandle}}, 0, 2, 1, 2},
                      RetryCase{"TimeoutTwice", {{1, Fault::Timeout}, {2, Fault::Timeout}}, 2, 2, 1, 2},
                      RetryCase{"Unplugged", {{1, Fault::Unplug}}, 4, 1, 0, 1}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(M600Usb, ResetIsNeverRetried) {
    auto& board = plugDeck(1);
    ASSERT_EQ(m600_open(), 0u);
    board.failAt(1, Fault::Timeout);
    EXPECT_EQ(m600_reset(), M600_ERROR_LIBUSB);
    EXPECT_EQ(board.counters().writes, 1);
    EXPECT_EQ(board.counters().opens, 1);
}

TEST_F(M600Usb, FailedCardReadKeepsTheDestinationAndReportsUsbError) {
    auto& board = plugDeck(2);
    ASSERT_EQ(m600_open(), 0u);
    board.failAt(2, Fault::Timeout); // the card command, after the alarm read
    board.failAt(3, Fault::Timeout); // and its retry
    uint16_t dest[80];
    std::fill(std::begin(dest), std::end(dest), uint16_t(0x1111));
    int columns = -1;
    EXPECT_EQ(m600_read_card_into(dest, nullptr, &columns), M600_ERROR_LIBUSB);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(dest[0], 0x1111);
    EXPECT_EQ(dest[79], 0x1111);
}

// Every reply must be whole: what lies beyond a short one in the buffer is the command or an older reply,
// never the board's answer.
struct ShortCase {
    const char* name;
    int command;
    std::vector<std::pair<int, int>> cuts; // (exchange, bytes)
    int code;
    int writes;
    uint16_t alarmsAfter;
    int cardReads; // cards taken from the hopper
};

// Rows print as their names in test output.
void PrintTo(const ShortCase& c, std::ostream* os) {
    *os << c.name;
}

class M600Short : public M600Usb, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(M600Short, ShortReplyIsAFailedExchange) {
    const ShortCase& c = GetParam();
    auto& board = plugDeck(2);
    ASSERT_EQ(m600_open(), 0u);
    for (auto [k, bytes] : c.cuts)
        board.shortReplyAt(k, bytes);
    unsigned char raw[M600_REPLY_SIZE];
    std::memset(raw, 0xAA, sizeof raw);
    raw[0] = uint8_t(c.command);
    EXPECT_EQ(send_recv_cmd_or_reopen(myhandle, raw), c.code);
    EXPECT_EQ(board.counters().writes, c.writes);
    EXPECT_EQ(board.cardReads(), c.cardReads);
    EXPECT_EQ(board.cardsLeft(), 2 - c.cardReads);
    if (c.command == M600_CMD_READ_ALARMS) {
        for (auto [k, bytes] : c.cuts)
            board.shortReplyAt(k + c.writes, bytes);
        EXPECT_EQ(m600_read_alarms(), c.code);
        EXPECT_EQ(alarms, c.alarmsAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, M600Short,
    ::testing::Values(
        // An empty reply left the command byte 1 in place, which read as alarm word 1.
        ShortCase{"EmptyAlarmReplyIsAskedAgain", M600_CMD_READ_ALARMS, {{1, 0}}, 0, 2, 0, 0},
        // The first byte of the cut reply is 0: the retry must still ask for the alarm word, not a card.
        ShortCase{"CutAlarmReplyRetriesTheAlarmCommand", M600_CMD_READ_ALARMS, {{1, 1}}, 0, 2, 0, 0},
        ShortCase{
            "AlarmReplyCutTwiceFails", M600_CMD_READ_ALARMS, {{1, 0}, {2, 161}}, M600_ERROR_IO, 2, 0, 0},
        // The card has gone through the reader: no retry that would read the next one in its place.
        ShortCase{"CutCardReplyIsNotRetried", M600_CMD_READ_CARD, {{1, 42}}, M600_ERROR_IO, 1, 0, 1},
        ShortCase{"WholeReplyPasses", M600_CMD_READ_CARD, {}, 0, 1, 0, 1}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(M600Usb, CardCutShortIsNeverStored) {
    auto& board = plugDeck(2);
    ASSERT_EQ(m600_open(), 0u);
    board.shortReplyAt(2, 42); // the card command, after the alarm read
    std::fill(std::begin(card_buffer), std::end(card_buffer), uint16_t(0xABCD));
    EXPECT_EQ(m600_read_card(), 0x005u);
    for (int col = 0; col < 80; ++col)
        ASSERT_EQ(card_buffer[col], 0xABCD) << "column " << col;
    // The next pass reads the next card, whole.
    EXPECT_EQ(m600_read_card(), 0u);
    EXPECT_EQ(card_buffer[79], numberedCard(0x200)[79]);
}

// The reset's reply is not used: a short one neither ends the pass nor counts as a lost card; a card cut
// short is counted as lost, and every failure is tallied with its kind.
TEST_F(M600Usb, ShortResetReplyDoesNotEndThePass) {
    auto& board = plugDeck(2);
    board.setNotReady(true);
    ASSERT_EQ(m600_open(), 0u);
    const m600_fault_tally before = m600_faults();
    board.shortReplyAt(2, 3); // the reset, after the first alarm read
    EXPECT_EQ(m600_read_card(), 0u);
    EXPECT_EQ(board.resets(), 1);
    EXPECT_EQ(board.cardReads(), 1);
    m600_fault_tally after = m600_faults();
    EXPECT_EQ(after.failures - before.failures, 1u);
    EXPECT_EQ(after.by_kind[M600_FAULT_SHORT] - before.by_kind[M600_FAULT_SHORT], 1u);
    EXPECT_EQ(after.cards_lost, before.cards_lost);

    const unsigned writes = unsigned(board.counters().writes);
    board.shortReplyAt(int(writes) + 2, 42); // the next card command
    EXPECT_EQ(m600_read_card(), 0x005u);
    after = m600_faults();
    EXPECT_EQ(after.cards_lost - before.cards_lost, 1u);
    EXPECT_EQ(after.last_fault, M600_FAULT_SHORT);
}

// Absent at start-up, plugged later: the first transfer opens the reader instead of using a null handle.
TEST_F(M600Usb, ReaderPluggedAfterAFailedOpenIsOpenedOnDemand) {
    EXPECT_EQ(m600_open(), 0x041u);
    EXPECT_EQ(m600_read_alarms(), M600_ERROR_NOT_FOUND);
    EXPECT_EQ(m600_reset(), M600_ERROR_NOT_FOUND);
    auto& board = plugDeck(1);
    EXPECT_EQ(m600_read_card(), 0u);
    EXPECT_TRUE(isM600Open());
    EXPECT_EQ(board.counters().opens, 1);
    EXPECT_EQ(card_buffer[0], numberedCard(0x100)[0]);
}

TEST_F(M600Usb, FailedReopenLeavesNullUsbHandleAndNextTransferOpensOnDemand) {
    auto& board = plugDeck(1);
    ASSERT_EQ(m600_open(), 0u);
    board.failAt(1, Fault::Timeout);
    board.setRefuseConfiguration(true);
    EXPECT_EQ(m600_read_alarms(), M600_ERROR_LIBUSB);
    ASSERT_TRUE(isM600Open());
    EXPECT_EQ(myhandle->usb_handle, nullptr);
    EXPECT_EQ(m600_reset(), M600_ERROR_LIBUSB) << "still refusing";
    board.setRefuseConfiguration(false);
    EXPECT_EQ(m600_reset(), 0);
    EXPECT_EQ(board.resets(), 1);
    EXPECT_EQ(board.openHandles(), 1);
}

TEST_F(M600Usb, StateQueryGivesAlarmBitmap) {
    auto& board = plugDeck(0);
    ASSERT_EQ(m600_open(), 0u);
    EXPECT_EQ(m600_get_state(), 0x018u);
    board.addCards({numberedCard(1)});
    EXPECT_EQ(m600_get_state(), 0u);
    board.setNotReady(true);
    bool ready = true;
    EXPECT_EQ(is_m600_ready(&ready), 0);
    EXPECT_FALSE(ready);
    usbsim::unplug(board);
    ready = true;
    EXPECT_EQ(is_m600_ready(&ready), M600_ERROR_NOT_FOUND);
    EXPECT_TRUE(ready) << "left untouched on failure";
    EXPECT_EQ(m600_get_state(), 0x041u);
}

// The reading thread reads a deck while the main thread polls for presence and state. Interleaved
// exchanges would hand a card read an alarm reply (or the reverse); the library's lock keeps each
// command with its reply.
TEST_F(M600Usb, ReadingThreadAndPresencePollDoNotInterleave) {
    constexpr int kCards = 100;
    // A paced board holds each card reply back a little, the window in which an unserialised poll
    // would slip its own command in.
    plugDeck(kCards).setCardsPerMinute(30000);
    ASSERT_EQ(m600_open(), 0u);
    std::atomic<bool> done{false};
    std::vector<Card> read;
    unsigned lastBitmap = 0;
    std::thread reader([&] {
        for (;;) {
            uint16_t dest[80];
            uint16_t word = 0;
            int columns = 0;
            const int code = m600_read_card_into(dest, &word, &columns);
            if (columns == 80) {
                Card c;
                std::copy(std::begin(dest), std::end(dest), c.begin());
                read.push_back(c);
            }
            lastBitmap = code ? error_to_bitmap(code) : alarms_to_bitmap(word);
            if (lastBitmap & M600_REPORT_MASK) break;
        }
        done = true;
    });
    int polls = 0;
    while (!done) {
        EXPECT_TRUE(find_m600_device());
        const unsigned state = m600_get_state();
        EXPECT_TRUE(state == 0 || state == 0x018) << state;
        ++polls;
    }
    reader.join();
    EXPECT_GT(polls, 0);
    EXPECT_EQ(lastBitmap, 0x018u) << "the run ends on the empty hopper";
    ASSERT_EQ(int(read.size()), kCards);
    for (int i = 0; i < kCards; ++i)
        EXPECT_EQ(read[size_t(i)], numberedCard(uint16_t(0x100 * (i + 1)))) << "card " << i;
}

// The main thread's presence poll must not wait behind a reading thread that is inside an exchange (a
// failing board can keep it there for seconds): the no-wait probe answers "busy" instead.
TEST_F(M600Usb, NoWaitProbeAnswersBusyWhileAnExchangeRuns) {
    plugDeck(1).setCardsPerMinute(600); // the card reply is held back for about 100 ms
    ASSERT_EQ(m600_open(), 0u);
    EXPECT_EQ(m600_probe_device_nowait(), 1);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        m600_read_card();
        done = true;
    });
    bool sawBusy = false;
    while (!done && !sawBusy)
        sawBusy = m600_probe_device_nowait() == -1;
    reader.join();
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(m600_probe_device_nowait(), 1);
    m600_close();
    usbsim::resetBus();
    EXPECT_EQ(m600_probe_device_nowait(), 0);
}

} // namespace
