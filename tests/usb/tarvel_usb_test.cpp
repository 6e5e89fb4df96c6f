// The tape library against the simulated bus: which board it finds, what it leaves open when opening
// fails, and the reopen-and-retry rule of an exchange, counted on the board.
#include "tarvel.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// These are stored in vendrID and lectrID before tarvel_initialize, and the library matches boards
// by them.
constexpr uint16_t kVendor = 0x2a2a;
constexpr uint16_t kProduct = 0xf00d;

// Frame i is the byte 0x40+i, so each frame tells its position. For example, sampleTape(3) is
// "@AB".
QByteArray sampleTape(int n) {
    QByteArray t;
    for (int i = 0; i < n; ++i)
        t.append(char(0x40 + i));
    return t;
}

class TarvelUsb : public ::testing::Test {
protected:
    // The identifiers are set before tarvel_initialize so the library looks for this board.
    void SetUp() override {
        usbbackend::useSimulator();
        usbsim::resetBus();
        vendrID = kVendor;
        lectrID = kProduct;
        ASSERT_EQ(tarvel_initialize(), TARVEL_ERROR_SUCCESS);
    }
    // tarvel_close gets whatever handle the test left, nullptr included. The bus counter then
    // checks the whole test for calls through a closed or null handle.
    void TearDown() override {
        tarvel_close(handle);
        EXPECT_EQ(usbsim::busCounters().invalidHandleUses, 0) << "a closed or null handle reached the bus";
    }

    // One read-frames exchange; the reply stays in cmd.
    tarvel_error_t exchange(int nchars, int dir = 1) {
        // Byte 0 is 0, byte 1 the number of frames asked for and byte 2 the direction, where 1
        // reads forward and 0 backward.
        cmd[0] = 0;
        cmd[1] = uint8_t(nchars);
        cmd[2] = uint8_t(dir);
        return send_recv_cmd_or_reopen(handle, cmd);
    }
    // The frames start at byte 3, and their count is the board's byte 1 in the reply. For example,
    // 16 frames occupy bytes 3 to 18.
    QByteArray framesOfReply() const { return QByteArray(reinterpret_cast<const char*>(cmd) + 3, cmd[1]); }

    tarvel_handle_t* handle = nullptr;
    tarvel_cmd_t cmd = {};
};

// One board to plug, with the bus it sits on.
struct BoardSpec {
    uint16_t vendor;
    uint16_t product;
    int bus;
};

struct RecognitionCase {
    const char* name;
    std::vector<BoardSpec> boards; // plugged in this order
    tarvel_error_t expected;
    int chosen; // index of the board that must be opened, -1 for none
};

class TarvelRecognition : public TarvelUsb, public ::testing::WithParamInterface<RecognitionCase> {};

// find_tarvel_device only answers 0 or -1 and opens nothing. tarvel_open opens, configures and
// claims only the chosen board, once each, and sets request endpoint 1 and reply endpoint 0x82.
TEST_P(TarvelRecognition, FindsFirstMatchingBoardInBusOrderAndOpensOnlyIt) {
    const RecognitionCase& c = GetParam();
    std::vector<usbsim::Board*> boards;
    for (const BoardSpec& b : c.boards)
        boards.push_back(&usbsim::plugTapeBoard(b.vendor, b.product, sampleTape(4), 0, b.bus));

    EXPECT_EQ(find_tarvel_device(), c.chosen >= 0 ? 0 : -1);
    for (auto* b : boards)
        EXPECT_EQ(b->counters().opens, 0) << "enumeration alone must not open anything";

    ASSERT_EQ(tarvel_open(&handle), c.expected);
    EXPECT_EQ(handle != nullptr, c.expected == TARVEL_ERROR_SUCCESS);
    if (handle) {
        EXPECT_EQ(handle->ep_req, 1u);
        EXPECT_EQ(handle->ep_rep, 0x82u);
    }
    for (size_t i = 0; i < boards.size(); ++i) {
        const auto n = boards[i]->counters();
        const int want = int(i) == c.chosen ? 1 : 0;
        EXPECT_EQ(n.opens, want) << "board " << i;
        EXPECT_EQ(n.setConfigurations, want) << "board " << i;
        EXPECT_EQ(n.claims, want) << "board " << i;
    }
}

// On one bus the board plugged first wins. Across buses the lower bus wins even when its board was
// plugged later, as in the last case.
INSTANTIATE_TEST_SUITE_P(
    Boards, TarvelRecognition,
    ::testing::Values(
        RecognitionCase{"EmptyBus", {}, TARVEL_ERROR_NOT_FOUND, -1},
        RecognitionCase{"CardBoardOnly", {{0x2a2a, 0xf00f, 1}}, TARVEL_ERROR_NOT_FOUND, -1},
        RecognitionCase{"VendorMatchesProductDoesNot", {{kVendor, 0xf00e, 1}}, TARVEL_ERROR_NOT_FOUND, -1},
        RecognitionCase{"ProductMatchesVendorDoesNot", {{0x2a2b, kProduct, 1}}, TARVEL_ERROR_NOT_FOUND, -1},
        RecognitionCase{
            "AfterAnotherDevice", {{0x1234, 0x5678, 1}, {kVendor, kProduct, 1}}, TARVEL_ERROR_SUCCESS, 1},
        RecognitionCase{"TwoSameBoardsSameBus",
                        {{kVendor, kProduct, 1}, {kVendor, kProduct, 1}},
                        TARVEL_ERROR_SUCCESS,
                        0},
        RecognitionCase{"TwoSameBoardsEarlierBusWins",
                        {{kVendor, kProduct, 2}, {kVendor, kProduct, 1}},
                        TARVEL_ERROR_SUCCESS,
                        1}),
    [](const auto& tested) { return std::string(tested.param.name); });

// refuse points to one of the Board setters, so a single test covers a refused open, configuration
// or interface claim.
struct RefusalCase {
    const char* name;
    void (usbsim::Board::*refuse)(bool);
};

class TarvelOpenRefused : public TarvelUsb, public ::testing::WithParamInterface<RefusalCase> {};

// Whichever step is refused, the open answers LIBUSB, gives no handle and closes every handle it
// opened.
TEST_P(TarvelOpenRefused, AnswersLibusbAndLeavesNothingOpen) {
    auto& board = usbsim::plugTapeBoard(kVendor, kProduct, sampleTape(4));
    (board.*GetParam().refuse)(true);
    EXPECT_EQ(tarvel_open(&handle), TARVEL_ERROR_LIBUSB);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(board.openHandles(), 0);
    EXPECT_EQ(board.counters().closes, board.counters().opens);
}

INSTANTIATE_TEST_SUITE_P(Refusals, TarvelOpenRefused,
                         ::testing::Values(RefusalCase{"Open", &usbsim::Board::setRefuseOpen},
                                           RefusalCase{"Configuration",
                                                       &usbsim::Board::setRefuseConfiguration},
                                           RefusalCase{"Interface", &usbsim::Board::setRefuseInterface}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The counts are read on the board after one exchange, and they include the open made by
// tarvel_open.
struct ExchangeCase {
    const char* name;
    std::vector<std::pair<int, usbsim::Fault>> faults; // at exchange k of the board
    tarvel_error_t expected;
    int opens, closes, writes, reads;
    bool framesDelivered;
};

class TarvelExchange : public TarvelUsb, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(TarvelExchange, RetriesOnceAfterOneReopen) {
    const ExchangeCase& c = GetParam();
    auto& board = usbsim::plugTapeBoard(kVendor, kProduct, sampleTape(40));
    ASSERT_EQ(tarvel_open(&handle), TARVEL_ERROR_SUCCESS);
    // Kept so the case where the board is unplugged can show that the handle was not replaced.
    usb_dev_handle* const before = handle->usb_handle;
    for (auto [k, f] : c.faults)
        board.failAt(k, f);

    EXPECT_EQ(exchange(16), c.expected);
    const auto n = board.counters();
    EXPECT_EQ(n.opens, c.opens);
    EXPECT_EQ(n.closes, c.closes);
    EXPECT_EQ(n.writes, c.writes);
    EXPECT_EQ(n.reads, c.reads);
    if (c.framesDelivered) {
        EXPECT_EQ(framesOfReply(), sampleTape(16)) << "a failed exchange must not use up frames";
    }
    if (c.expected == TARVEL_ERROR_NOT_FOUND) {
        EXPECT_EQ(handle->usb_handle, before) << "the handle of a board that left is left untouched";
    }
}

using usbsim::Fault;
// In TimeoutOnce, read 1 times out, the handle is closed and reopened (opens 2), and write 2 and
// read 2 succeed. A write error skips its read, hence one read. A second failure gives LIBUSB with
// no third try. An unplug gives NOT_FOUND without a close or reopen. An unplug during the retry
// gives LIBUSB, failing on the second write.
INSTANTIATE_TEST_SUITE_P(
    Faults, TarvelExchange,
    ::testing::Values(
        ExchangeCase{"Clean", {}, TARVEL_ERROR_SUCCESS, 1, 0, 1, 1, true},
        ExchangeCase{"TimeoutOnce", {{1, Fault::Timeout}}, TARVEL_ERROR_SUCCESS, 2, 1, 2, 2, true},
        ExchangeCase{"WriteErrorOnce", {{1, Fault::WriteError}}, TARVEL_ERROR_SUCCESS, 2, 1, 2, 1, true},
        ExchangeCase{"StaleHandle", {{1, Fault::StaleHandle}}, TARVEL_ERROR_SUCCESS, 2, 1, 2, 1, true},
        ExchangeCase{"TimeoutTwiceNoThirdTry",
                     {{1, Fault::Timeout}, {2, Fault::Timeout}},
                     TARVEL_ERROR_LIBUSB,
                     2,
                     1,
                     2,
                     2,
                     false},
        ExchangeCase{"UnpluggedNoClose", {{1, Fault::Unplug}}, TARVEL_ERROR_NOT_FOUND, 1, 0, 1, 0, false},
        ExchangeCase{"UnpluggedDuringRetry",
                     {{1, Fault::Timeout}, {2, Fault::Unplug}},
                     TARVEL_ERROR_LIBUSB,
                     2,
                     1,
                     2,
                     1,
                     false}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The timeout makes the exchange close and reopen the board. Interface claims are refused, so that
// reopen fails, the record is left holding a null usb_handle and no handle stays open on the
// board.
TEST_F(TarvelUsb, FailedReopenLeavesNullHandleThatCloseOnlyFreesAndNextExchangeOpensOnDemand) {
    auto& board = usbsim::plugTapeBoard(kVendor, kProduct, sampleTape(40));
    ASSERT_EQ(tarvel_open(&handle), TARVEL_ERROR_SUCCESS);
    board.failAt(1, Fault::Timeout);
    board.setRefuseInterface(true);
    EXPECT_EQ(exchange(16), TARVEL_ERROR_LIBUSB);
    EXPECT_EQ(handle->usb_handle, nullptr);
    EXPECT_EQ(board.openHandles(), 0);

    // Board still refusing: on-demand open fails again, and nothing reaches the bus through a null handle.
    EXPECT_EQ(exchange(16), TARVEL_ERROR_LIBUSB);
    board.setRefuseInterface(false);
    // Once the board accepts claims again, the next exchange opens on demand and gets the first 16
    // frames, since the failed exchanges moved nothing.
    EXPECT_EQ(exchange(16), TARVEL_ERROR_SUCCESS);
    EXPECT_EQ(framesOfReply(), sampleTape(16));

    // Closing a handle whose reopen failed frees it without a usb_close.
    board.failAt(board.exchanges() + 1, Fault::Timeout);
    board.setRefuseInterface(true);
    EXPECT_EQ(exchange(16), TARVEL_ERROR_LIBUSB);
    const int closes = board.counters().closes;
    tarvel_close(handle);
    handle = nullptr;
    // The close count is unchanged: the record's usb_handle was null, so only the record was
    // freed.
    EXPECT_EQ(board.counters().closes, closes);
}

// No board is plugged here. Both a null record and a record with a null usb_handle give NOT_FOUND,
// and the record is not given a handle.
TEST_F(TarvelUsb, MissingHandleGivesNotFoundWithoutTouchingTheBus) {
    // No handle at all (the open failed), and a record whose board could not be reopened, board gone.
    EXPECT_EQ(send_recv_cmd_or_reopen(nullptr, cmd), TARVEL_ERROR_NOT_FOUND);
    tarvel_handle_t empty{nullptr, 1, 0x82, 0, TARVEL_FAULT_NONE};
    EXPECT_EQ(send_recv_cmd_or_reopen(&empty, cmd), TARVEL_ERROR_NOT_FOUND);
    EXPECT_EQ(empty.usb_handle, nullptr);
}

// After an unplug the exchange answers NOT_FOUND and keeps the stale handle. After the replug,
// that handle's failure leads to one reopen and a successful retry.
TEST_F(TarvelUsb, ReplugAfterUnplugIsFoundAgain) {
    auto& board = usbsim::plugTapeBoard(kVendor, kProduct, sampleTape(40));
    ASSERT_EQ(tarvel_open(&handle), TARVEL_ERROR_SUCCESS);
    usbsim::unplug(board);
    EXPECT_EQ(exchange(1), TARVEL_ERROR_NOT_FOUND);
    EXPECT_EQ(find_tarvel_device(), -1);
    usbsim::replug(board);
    EXPECT_EQ(find_tarvel_device(), 0);
    // The old handle is stale: the exchange fails, the board is back, so one reopen and a retry.
    EXPECT_EQ(exchange(2), TARVEL_ERROR_SUCCESS);
    EXPECT_EQ(framesOfReply(), sampleTape(2));
}

// What the board receives and answers, frame by frame.
TEST_F(TarvelUsb, RequestIs36BytesAndReplyCarriesAtMostTheRequestedAndRemainingFrames) {
    // Bytes 3 to 35 of the request keep whatever cmd held, as the 0x5A fill in byte 35 shows. The
    // 20-frame tape then gives 16 frames, then 4, then none.
    auto& board = usbsim::plugTapeBoard(kVendor, kProduct, sampleTape(20));
    ASSERT_EQ(tarvel_open(&handle), TARVEL_ERROR_SUCCESS);
    std::memset(cmd, 0x5A, sizeof cmd);
    ASSERT_EQ(exchange(16), TARVEL_ERROR_SUCCESS);
    const QByteArray sent = board.lastRequest();
    ASSERT_EQ(sent.size(), 36);
    EXPECT_EQ(uint8_t(sent[0]), 0);
    EXPECT_EQ(uint8_t(sent[1]), 16);
    EXPECT_EQ(uint8_t(sent[2]), 1);
    EXPECT_EQ(uint8_t(sent[35]), 0x5A);
    EXPECT_EQ(framesOfReply(), sampleTape(16));

    ASSERT_EQ(exchange(16), TARVEL_ERROR_SUCCESS);
    EXPECT_EQ(framesOfReply(), sampleTape(20).mid(16)) << "only what is left";
    ASSERT_EQ(exchange(16), TARVEL_ERROR_SUCCESS);
    EXPECT_EQ(cmd[1], 0) << "a tape that has run out gives no frames";
}

// One tape test case: the requests sent in turn and the frames they must yield together.
struct DirectionCase {
    const char* name;
    std::vector<std::pair<int, int>> requests; // (frames, direction)
    QByteArray expected;                       // every frame received, in order
};

class TarvelDirection : public TarvelUsb, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(TarvelDirection, ServesFramesInTheRequestedDirection) {
    usbsim::plugTapeBoard(kVendor, kProduct, QByteArray("ABCDEFGH"));
    ASSERT_EQ(tarvel_open(&handle), TARVEL_ERROR_SUCCESS);
    QByteArray got;
    for (auto [n, dir] : GetParam().requests) {
        ASSERT_EQ(exchange(n, dir), TARVEL_ERROR_SUCCESS);
        got += framesOfReply();
    }
    EXPECT_EQ(got, GetParam().expected);
}

// ForwardThenBack: five forward give ABCDE, two back give E and D, and three forward from there
// give DEF. BackwardFromTheEnd starts at the end, with the 16-frame request yielding only the five
// left and the last request yielding none. Asking 0 frames gives none.
INSTANTIATE_TEST_SUITE_P(
    Directions, TarvelDirection,
    ::testing::Values(DirectionCase{"ForwardOneByOne", {{1, 1}, {1, 1}, {1, 1}}, "ABC"},
                      DirectionCase{"BackwardFromTheEnd", {{3, 0}, {16, 0}, {1, 0}}, "HGFEDCBA"},
                      DirectionCase{"ForwardThenBack", {{5, 1}, {2, 0}, {3, 1}}, "ABCDEEDDEF"},
                      DirectionCase{"MoreThanAReplyHolds", {{255, 1}}, "ABCDEFGH"},
                      DirectionCase{"NoneAsked", {{0, 1}, {2, 1}}, "AB"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Exchange 1's reply is cut to 5 bytes: the 3-byte header and 2 frames. The timeouts on exchanges
// 2 and 3 make the next call fail after its one retry.
TEST_F(TarvelUsb, ShortReplyIsNotRetriedAndSaysHowMuchArrived) {
    auto& board = usbsim::plugTapeBoard(kVendor, kProduct, sampleTape(20));
    ASSERT_EQ(tarvel_open(&handle), TARVEL_ERROR_SUCCESS);
    board.shortReplyAt(1, 5);
    board.failAt(2, Fault::Timeout);
    board.failAt(3, Fault::Timeout);
    std::memset(cmd, 0xEE, sizeof cmd);
    cmd[0] = 0;
    cmd[1] = 16;
    cmd[2] = 1;
    int received = -1;
    ASSERT_EQ(send_recv_cmd_or_reopen(handle, cmd, &received), TARVEL_ERROR_SUCCESS);
    EXPECT_EQ(received, 5);
    EXPECT_EQ(cmd[1], 16) << "byte 1 is what the board said, however much arrived";
    EXPECT_EQ(cmd[3], 0x40);
    EXPECT_EQ(cmd[4], 0x41);
    EXPECT_EQ(cmd[5], 0xEE) << "beyond the reply the buffer keeps the request";
    EXPECT_EQ(board.counters().writes, 1) << "a retry would skip the frames the board has moved past";

    // That call fails with received 0. The call after it, exchange 4, gets a whole 35-byte reply
    // holding frame 16, because the cut reply had already moved the board past 16 frames although
    // only 2 arrived.
    const tarvel_cmd_t request = {0, 1, 1};
    std::memcpy(cmd, request, sizeof cmd);
    received = -1;
    EXPECT_EQ(send_recv_cmd_or_reopen(handle, cmd, &received), TARVEL_ERROR_LIBUSB);
    EXPECT_EQ(received, 0) << "nothing arrived from a failed exchange";
    std::memcpy(cmd, request, sizeof cmd);
    EXPECT_EQ(send_recv_cmd_or_reopen(handle, cmd, &received), TARVEL_ERROR_SUCCESS);
    EXPECT_EQ(received, 35);
    EXPECT_EQ(framesOfReply(), sampleTape(20).mid(16, 1));
}

// A pace too slow for 16 frames within the reply's time-out (2 s): the board answers at the time-out with
// the frames that came by then, as a slow reader does, and the reading goes on slowly rather than failing.
TEST_F(TarvelUsb, SlowPaceAnswersWithTheFramesThatCameByTheTimeOut) {
    // At 5 frames a second, the 2 s reply time-out lets 10 frames come, and the board's position
    // moves by those 10 only.
    auto& board = usbsim::plugTapeBoard(kVendor, kProduct, sampleTape(40), /*fps*/ 5);
    ASSERT_EQ(tarvel_open(&handle), TARVEL_ERROR_SUCCESS);
    ASSERT_EQ(exchange(16), TARVEL_ERROR_SUCCESS);
    EXPECT_EQ(framesOfReply(), sampleTape(10)) << "2 s at 5 frames a second";
    EXPECT_EQ(board.position(), 10);
    EXPECT_EQ(board.counters().faults, 0);
}

// A paced board keeps its reply back; unplugging it (or resetting the bus) must end the wait rather than
// let the reply through, so that a reading thread is never stuck behind a slow simulated tape.
TEST_F(TarvelUsb, PacedReplyEndsWhenTheBoardIsUnpluggedMeanwhile) {
    // The loop runs once with an unplug and once with a bus reset. At 0.6 frames a second one
    // frame takes about 1.7 s, so the reply is still held back when the main thread acts.
    for (const bool viaReset : {false, true}) {
        auto& board = usbsim::plugTapeBoard(kVendor, kProduct, sampleTape(40), /*fps*/ 0.6);
        tarvel_handle_t* h = nullptr;
        ASSERT_EQ(tarvel_open(&h), TARVEL_ERROR_SUCCESS);
        tarvel_error_t result = TARVEL_ERROR_MAX;
        std::thread reader([&] {
            tarvel_cmd_t c = {0, 1, 1};
            result = send_recv_cmd_or_reopen(h, c);
        });
        // Waiting for the write places the unplug or reset during the held reply, not before the
        // request.
        while (board.counters().writes == 0)
            std::this_thread::yield();
        if (viaReset)
            usbsim::resetBus();
        else
            usbsim::unplug(board);
        reader.join();
        EXPECT_EQ(result, TARVEL_ERROR_NOT_FOUND) << (viaReset ? "reset" : "unplug");
        // No reply got through, so no frame was used.
        EXPECT_EQ(board.position(), 0);
        tarvel_close(h);
        // The reset gives the second pass an empty bus, so it plugs its board alone.
        usbsim::resetBus();
    }
}

} // namespace
