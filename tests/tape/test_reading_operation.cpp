// The reading operation against the simulated board: how readings end, what the capture holds, device
// errors, and the order of the batches.
#include "reading_fixture.h"

#include "main_thread.h"
#include "wait.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

using namespace readingtest;

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

QByteArray repeat(char c, int n) {
    return QByteArray(n, c);
}

// The rules every reading keeps, whatever ended it.
void expectWellFormed(const std::vector<Batch>& batches) {
    ASSERT_FALSE(batches.empty());
    for (size_t i = 0; i < batches.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "batch " << i);
        EXPECT_LE(batches[i].nbre, kBatchFrames);
        EXPECT_EQ(batches[i].nbre, batches[i].donet.size());
        if (i + 1 < batches.size()) {
            EXPECT_EQ(batches[i].module, 0) << "only the last batch may end the reading";
        }
    }
    EXPECT_NE(batches.back().module, 0);
}

struct EndCase {
    const char* name;
    QByteArray tape;
    bool binary;
    qint64 ff;
    qint64 nul;
    quint8 mask;
    QByteArray stops; // stop list without its terminating zero
    qint64 module;    // expected "module" of the last batch
    int captured;     // frames the capture must hold: the tape's first ones
};
// Rows print as their names in test output.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadingEnds : public SimulatedTape, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ReadingEnds, EndsWhereTheTapeSaysAndHandsOnEveryFrameBeforeIt) {
    const EndCase& c = GetParam();
    plug(c.tape);
    BatchRecorder rec;
    tvcore::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(4);
    QByteArray list = c.stops;
    list.append(QByteArray(24, '\0'));
    auto op = tarvelqe1::initialise(reinterpret_cast<const quint8*>(list.constData()), c.ff, c.nul, 1,
                                    c.binary, c.mask, &tarvelqe2::initialise, &queue);
    ASSERT_TRUE(op);
    queue.addOperation(op);
    ASSERT_TRUE(rec.waitForEnd());
    queue.waitUntilAllOperationsAreFinished();

    const auto batches = rec.batches();
    expectWellFormed(batches);
    EXPECT_EQ(batches.back().module, c.module);
    EXPECT_EQ(rec.frames(), c.tape.left(c.captured));
    EXPECT_EQ(beurk.load(), TARVEL_ERROR_SUCCESS);
    EXPECT_EQ(rec.maxOverlap(), 1) << "two batches were posted at once";
}

INSTANTIATE_TEST_SUITE_P(
    Tape, ReadingEnds,
    ::testing::Values(
        EndCase{"char_blank_leader", "HELLO" + repeat(0, 10) + "XYZ", false, 0, 5, 0x7F, {}, 2, 10},
        EndCase{"binary_blank_leader_ends_with_its_whole_reply",
                repeat('A', 20) + repeat(0, 10) + repeat('B', 30),
                true,
                0,
                5,
                0x7F,
                {},
                2,
                32},
        EndCase{"char_punched_leader_under_mask",
                "AB" + bytes({0xFF, 0x7F, 0xFF}) + "C",
                false,
                3,
                0,
                0x7F,
                {},
                1,
                5},
        EndCase{
            "binary_punched_leader", repeat('A', 5) + repeat(char(0xFF), 10), true, 8, 0, 0xFF, {}, 1, 15},
        EndCase{"char_stop_code", "AB\nCD", false, 0, 0, 0x7F, "\n", 4, 3},
        EndCase{"char_stop_code_under_mask", "AB" + bytes({0x8A}) + "CD", false, 0, 0, 0x7F, "\r\n", 4, 3},
        EndCase{"binary_ignores_stop_codes", "AB\nCD" + repeat(0, 4), true, 0, 4, 0x7F, "\n", 2, 9},
        EndCase{"mask_makes_0x80_blank", "A" + bytes({0x80, 0x00, 0x80}) + "B", false, 0, 3, 0x7F, {}, 2, 4},
        EndCase{"leader_spanning_two_batches",
                repeat('A', 14) + repeat(0, 5) + "B",
                false,
                0,
                5,
                0x7F,
                {},
                2,
                19},
        EndCase{"last_batch_of_a_new_group", repeat('A', 16) + "ABCD\n" + "EF", false, 0, 0, 0x7F, "\n", 4,
                21},
        EndCase{"leader_and_stop_code_together", "AB" + bytes({0x7F}), false, 1, 0, 0x7F, bytes({0x7F}), 5,
                3}),
    [](const ::testing::TestParamInfo<EndCase>& tested) { return std::string(tested.param.name); });

// The tape runs out in the middle of a batch: the board answers with no frames, and the reading goes on
// until it is stopped. The last frames must not wait for the Stop button.
TEST_F(SimulatedTape, FramesOfARunOutTapeArriveBeforeTheStop) {
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "character");
        QByteArray tape;
        for (int i = 0; i < 100; ++i)
            tape.append(char(0x41 + i % 26));
        usbsim::resetBus();
        stop.store(false);
        plug(tape);
        BatchRecorder rec;
        tvcore::OperationQueue queue;
        queue.setMaxConcurrentOperationCount(4);
        const quint8 none[24] = {};
        auto op = tarvelqe1::initialise(none, 0, 0, 1, binary, 0x7F, &tarvelqe2::initialise, &queue);
        queue.addOperation(op);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return op->framesReceived() == 100 && op->exchanges() > 120; }));
        EXPECT_TRUE(testsupport::waitUntil([&] { return rec.frames() == tape; }))
            << "frames held back until the stop";
        EXPECT_EQ(rec.lastModule(), 0);
        stop.store(true);
        ASSERT_TRUE(rec.waitForEnd());
        queue.waitUntilAllOperationsAreFinished();
        const auto batches = rec.batches();
        expectWellFormed(batches);
        EXPECT_EQ(batches.back().module, tarvelnotif::StopRequest);
        EXPECT_EQ(batches.back().nbre, 0);
        EXPECT_EQ(rec.frames(), tape);
        if (tarvel_handle_t* h = handle.exchange(nullptr)) tarvel_close(h);
    }
}

// A slow board fills a batch of 16 only after seconds: a batch leaves before it is full.
TEST_F(SimulatedTape, SlowBoardsFramesDoNotWaitForAFullBatch) {
    QByteArray tape;
    for (int i = 0; i < 200; ++i)
        tape.append(char(0x41 + i % 26));
    plug(tape, /*fps*/ 20); // 16 frames take 0.8 s
    BatchRecorder rec;
    tvcore::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(4);
    const quint8 none[24] = {};
    auto op = tarvelqe1::initialise(none, 0, 0, 1, false, 0x7F, &tarvelqe2::initialise, &queue);
    queue.addOperation(op);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !rec.batches().empty(); }));
    stop.store(true);
    ASSERT_TRUE(rec.waitForEnd());
    queue.waitUntilAllOperationsAreFinished();
    const auto batches = rec.batches();
    expectWellFormed(batches);
    EXPECT_EQ(batches.front().module, 0);
    EXPECT_GT(batches.front().nbre, 0);
    EXPECT_LT(batches.front().nbre, kBatchFrames) << "the first batch waited to be full";
    EXPECT_EQ(rec.frames(), tape.left(rec.frames().size()));
}

TEST_F(SimulatedTape, CharacterCyclesWithoutAFrameDoNotCountTheLastFrameAgain) {
    // Two blank frames, then the tape runs out. Looking at the last frame again on every empty cycle would
    // make a "leader" of three blanks out of nothing.
    plug("AB" + repeat(0, 2));
    BatchRecorder rec;
    tvcore::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(4);
    const quint8 none[24] = {};
    auto op = tarvelqe1::initialise(none, 0, 3, 1, false, 0x7F, &tarvelqe2::initialise, &queue);
    queue.addOperation(op);
    ASSERT_TRUE(testsupport::waitUntil([&] { return op->exchanges() > 50; }));
    EXPECT_EQ(rec.lastModule(), 0);
    stop.store(true);
    ASSERT_TRUE(rec.waitForEnd());
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(rec.lastModule(), tarvelnotif::StopRequest);
    EXPECT_EQ(rec.frames(), "AB" + repeat(0, 2));
}

TEST_F(SimulatedTape, StopRequestedBeforeTheFirstCycleEndsItWithThatCyclesFrames) {
    plug(repeat('Q', 40));
    BatchRecorder rec;
    tvcore::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(4);
    const quint8 none[24] = {};
    stop.store(true);
    queue.addOperation(tarvelqe1::initialise(none, 0, 0, 1, true, 0xFF, &tarvelqe2::initialise, &queue));
    ASSERT_TRUE(rec.waitForEnd());
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_EQ(rec.batches().size(), 1u);
    EXPECT_EQ(rec.lastModule(), tarvelnotif::StopRequest);
    EXPECT_EQ(rec.frames(), repeat('Q', 16));
}

// Faults of the board, and replies it cuts short. Whatever the fault, only frames whose bytes arrived enter
// the capture, each once and in order, and the last batch carries exactly the frames not yet handed on. A
// time-out or a write error once is retried after a reopen; twice ends the reading as a USB error. A reply
// that announces more frames than it carries ends the reading as a device error after the frames that did
// arrive (the board has moved the tape past the others); a reply shorter than 35 bytes that carries every
// frame it announces is whole. The tape: `frames` distinct frames, then a blank leader of 6 that ends it.
struct FaultCase {
    const char* name;
    bool binary;
    int frames;
    std::vector<std::pair<int, usbsim::Fault>> faults;
    std::pair<int, int> cut; // the exchange whose reply is cut short, and the bytes it keeps; none at 0
    qint64 module;
    int captured;
    int beurk;
};
// Rows print as their names in test output.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadingFaults : public SimulatedTape, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ReadingFaults, OnlyFramesThatArrivedAreCaptured) {
    const FaultCase& c = GetParam();
    QByteArray tape;
    for (int i = 0; i < c.frames; ++i)
        tape.append(char(1 + i));
    tape += repeat(0, 6);
    usbsim::TapeBoard& board = plug(tape);
    for (const auto& [exchange, fault] : c.faults)
        board.failAt(exchange, fault);
    if (c.cut.first > 0) board.shortReplyAt(c.cut.first, c.cut.second);
    BatchRecorder rec;
    tvcore::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(4);
    const quint8 none[24] = {};
    queue.addOperation(tarvelqe1::initialise(none, 0, 6, 1, c.binary, 0xFF, &tarvelqe2::initialise, &queue));
    ASSERT_TRUE(rec.waitForEnd());
    queue.waitUntilAllOperationsAreFinished();
    const auto batches = rec.batches();
    expectWellFormed(batches);
    EXPECT_EQ(batches.back().module, c.module);
    EXPECT_EQ(rec.frames(), tape.left(c.captured));
    EXPECT_EQ(beurk.load(), c.beurk);
}

using usbsim::Fault;
INSTANTIATE_TEST_SUITE_P(
    Tape, ReadingFaults,
    ::testing::Values(
        // 20 frames read one by one: 16 handed on, 4 waiting, then the board leaves the bus.
        FaultCase{"char_unplug", false, 200, {{21, Fault::Unplug}}, {}, -1, 20, TARVEL_ERROR_NOT_FOUND},
        // Both the exchange and its retry time out: the reading ends on a USB error after 4 full replies.
        FaultCase{"binary_timeout_twice",
                  true,
                  200,
                  {{5, Fault::Timeout}, {6, Fault::Timeout}},
                  {},
                  -1,
                  64,
                  TARVEL_ERROR_LIBUSB},
        FaultCase{"char_timeout_twice",
                  false,
                  200,
                  {{19, Fault::Timeout}, {20, Fault::Timeout}},
                  {},
                  -1,
                  18,
                  TARVEL_ERROR_LIBUSB},
        // One time-out is retried after a reopen: nothing is lost or read twice.
        FaultCase{"binary_timeout_once_is_retried",
                  true,
                  200,
                  {{3, Fault::Timeout}},
                  {},
                  2,
                  206,
                  TARVEL_ERROR_SUCCESS},
        FaultCase{"char_write_error_once_is_retried",
                  false,
                  200,
                  {{7, Fault::WriteError}},
                  {},
                  2,
                  206,
                  TARVEL_ERROR_SUCCESS},
        FaultCase{"binary_empty_reply", true, 40, {}, {2, 0}, -1, 16, TARVEL_ERROR_IO},
        // The count did not arrive: the request's own count byte must not pass for the board's.
        FaultCase{"binary_one_byte", true, 40, {}, {2, 1}, -1, 16, TARVEL_ERROR_IO},
        FaultCase{"binary_count_without_frames", true, 40, {}, {2, 3}, -1, 16, TARVEL_ERROR_IO},
        FaultCase{"binary_ten_bytes_of_frames", true, 40, {}, {2, 13}, -1, 26, TARVEL_ERROR_IO},
        FaultCase{"binary_one_frame_missing", true, 40, {}, {2, 18}, -1, 31, TARVEL_ERROR_IO},
        // The third reply announces the last 14 frames; 17 bytes carry them all.
        FaultCase{"binary_short_but_whole", true, 40, {}, {3, 17}, 2, 46, TARVEL_ERROR_SUCCESS},
        FaultCase{"binary_last_reply_cut", true, 40, {}, {3, 11}, -1, 40, TARVEL_ERROR_IO},
        FaultCase{"char_empty_reply", false, 40, {}, {5, 0}, -1, 4, TARVEL_ERROR_IO},
        FaultCase{"char_count_without_its_frame", false, 40, {}, {5, 3}, -1, 4, TARVEL_ERROR_IO},
        FaultCase{"char_four_bytes_are_whole", false, 40, {}, {5, 4}, 2, 46, TARVEL_ERROR_SUCCESS}),
    [](const ::testing::TestParamInfo<FaultCase>& tested) { return std::string(tested.param.name); });

// Replies a simulated tape cannot make: a board may hand over fewer frames than asked in the middle of a
// tape. The script's replies come in order; after the last one every exchange fails.
struct ScriptCase {
    const char* name;
    std::vector<QByteArray> replies;
    qint64 nul;
    qint64 module;
    int captured; // frames of the concatenated replies that must arrive
};
// Rows print as their names in test output.
void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class ShortReplies : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ShortReplies, EveryBufferedFrameIsHandedOnAndCountedOnce) {
    const ScriptCase& c = GetParam();
    BatchRecorder rec;
    tvcore::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(4);
    const quint8 none[24] = {};
    stop.store(false);
    auto op = tarvelqe1::initialise(none, 0, c.nul, 1, true, 0xFF, &tarvelqe2::initialise, &queue);
    auto script = std::make_shared<std::deque<QByteArray>>(c.replies.begin(), c.replies.end());
    op->setExchange([script](tarvel_cmd_t cmd, int* received) {
        if (script->empty()) return TARVEL_ERROR_LIBUSB;
        const QByteArray r = script->front();
        script->pop_front();
        cmd[1] = quint8(r.size());
        std::memcpy(cmd + 3, r.constData(), size_t(r.size()));
        *received = TARVEL_REPLY_SIZE;
        return TARVEL_ERROR_SUCCESS;
    });
    queue.addOperation(op);
    ASSERT_TRUE(rec.waitForEnd());
    queue.waitUntilAllOperationsAreFinished();
    expectWellFormed(rec.batches());
    QByteArray all;
    for (const QByteArray& r : c.replies)
        all += r;
    EXPECT_EQ(rec.lastModule(), c.module);
    EXPECT_EQ(rec.frames(), all.left(c.captured));
}

INSTANTIATE_TEST_SUITE_P(
    Tape, ShortReplies,
    ::testing::Values(
        // Partial and full replies: every frame goes on once, in order.
        ScriptCase{
            "partial_then_full_replies", {repeat('a', 15), repeat('b', 16), repeat('c', 3)}, 0, -1, 34},
        // Three blanks, then text: the blanks must not be counted again with the next reply.
        ScriptCase{"short_leader_not_counted_twice", {repeat(0, 3), repeat('T', 16)}, 5, -1, 19},
        // A leader that straddles two replies is still a leader.
        ScriptCase{"leader_across_short_replies", {repeat(0, 3), repeat(0, 2) + repeat('T', 14)}, 5, 2, 19},
        ScriptCase{
            "nothing_but_short_replies", {"a", "bc", "def", "ghij", "klmno", "pqrstu", "v"}, 0, -1, 22}),
    [](const ::testing::TestParamInfo<ScriptCase>& tested) { return std::string(tested.param.name); });

TEST(ReadingSetUp, StopListKeepsAtMostTwentyCodesUpToItsZero) {
    tvcore::OperationQueue queue;
    quint8 many[tarvelqe1::kStopCodes + 6] = {};
    for (int i = 0; i < tarvelqe1::kStopCodes + 5; ++i)
        many[i] = quint8(i + 1);
    auto op = tarvelqe1::initialise(many, 0, 0, 0, false, 0x17F, &tarvelqe2::initialise, &queue);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->krStop()[tarvelqe1::kStopCodes - 1], tarvelqe1::kStopCodes);
    EXPECT_EQ(op->krStop()[tarvelqe1::kStopCodes], 0);
    EXPECT_EQ(op->masque(), 0x7F);

    quint8 empty[24] = {0, 5, 6};
    auto none = tarvelqe1::initialise(empty, 0, 0, 0, false, 0xFF, &tarvelqe2::initialise, &queue);
    EXPECT_EQ(none->krStop()[0], 0);

    EXPECT_FALSE(tarvelqe1::initialise(many, 0, 0, 0, false, 0xFF, nullptr, &queue));
}

TEST(HandOffs, PostInTheOrderTheyWereMadeWhateverOrderTheyRunIn) {
    BatchRecorder rec;
    auto order = std::make_shared<HandOffOrder>();
    std::vector<std::shared_ptr<tarvelqe2>> ops;
    for (int i = 0; i < 4; ++i) {
        const quint8 frame = quint8('a' + i);
        ops.push_back(tarvelqe2::initialise(i == 3 ? 8 : 0, &frame, 1));
        ops.back()->setOrder(order, order->take());
    }
    // The second hand-off is dropped before it runs (as a cancelled queue drops it): it must not hold up
    // the ones behind it.
    ops[1].reset();
    std::thread last([&] { ops[3]->main(); });
    std::thread third([&] { ops[2]->main(); });
    // Both wait for the first: none may post before it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return order->waitingForTurn() == 2; }, 5000));
    EXPECT_TRUE(rec.batches().empty());
    ops[0]->main();
    last.join();
    third.join();
    EXPECT_EQ(rec.frames(), "acd");
    EXPECT_EQ(rec.lastModule(), 8);
}

TEST(HandOffs, AStalledMainThreadHoldsTheReadingBackInsteadOfPilingThemUp) {
    // The observer stands for a main thread that stopped taking batches: every hand-off waits behind the
    // first, and the reading must stop a bounded distance ahead of them, then go on once they drain.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    auto openGate = [&] {
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            gateOpen = true;
        }
        gateChanged.notify_all();
    };
    const int gate = tvcore::NotificationCenter::defaultCenter().addObserver(
        tarvelnotif::name, [&](const tvcore::Notification&) {
            std::unique_lock<std::mutex> lock(gateMutex);
            gateChanged.wait(lock, [&] { return gateOpen; });
        });
    BatchRecorder rec;
    QByteArray sent;
    {
        tvcore::OperationQueue queue;
        queue.setMaxConcurrentOperationCount(4);
        // Destroyed before the queue, whose end waits for the hand-offs: a failed check must not hang.
        struct Opener {
            std::function<void()> open;
            ~Opener() { open(); }
        } opener{openGate};
        stop.store(false);
        const quint8 none[1] = {0};
        auto op = tarvelqe1::initialise(none, 0, 0, 1, true, 0xFF, &tarvelqe2::initialise, &queue);
        // A binary reading makes one batch an exchange; the board fails after three times the bound.
        const qint64 exchanges = 3 * HandOffOrder::kMaxPending;
        qint64 made = 0;
        op->setExchange([&](tarvel_cmd_t cmd, int* received) {
            if (made == exchanges) return TARVEL_ERROR_LIBUSB;
            cmd[TARVEL_REPLY_NCHARS] = kBatchFrames;
            for (int i = 0; i < kBatchFrames; ++i)
                cmd[TARVEL_REPLY_FRAMES + i] = quint8(made * kBatchFrames + i);
            sent.append(reinterpret_cast<const char*>(cmd + TARVEL_REPLY_FRAMES), kBatchFrames);
            ++made;
            *received = TARVEL_REPLY_SIZE;
            return TARVEL_ERROR_SUCCESS;
        });
        queue.addOperation(op);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!op->heldBack() && op->handOffsPending() <= HandOffOrder::kMaxPending &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(op->heldBack());
        EXPECT_EQ(op->handOffsPending(), HandOffOrder::kMaxPending);
        EXPECT_LE(op->exchanges(), HandOffOrder::kMaxPending + 1);
        EXPECT_TRUE(rec.batches().empty());

        openGate();
        ASSERT_TRUE(rec.waitForEnd());
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_FALSE(op->heldBack());
        EXPECT_EQ(op->exchanges(), exchanges + 1);
    }
    tvcore::NotificationCenter::defaultCenter().removeObserver(gate);
    EXPECT_EQ(sent.size(), 3 * HandOffOrder::kMaxPending * kBatchFrames);
    EXPECT_EQ(rec.frames(), sent);
    EXPECT_EQ(rec.lastModule(), tarvelnotif::DeviceError);
}

TEST_F(SimulatedTape, TwoHundredThousandFramesArriveCompleteAndInOrderOnTheMainThread) {
    QByteArray tape;
    tape.reserve(200000);
    quint32 x = 12345;
    for (int i = 0; i < 200000 - 20; ++i) {
        x = x * 1103515245u + 12345u;
        tape.append(char(1 + (x >> 16) % 255));
    }
    tape += repeat(0, 20);
    plug(tape);

    // As the controller does it: each hand-off waits until the main thread has taken its batch.
    QByteArray onMain;
    qint64 lastModule = 0;
    int batches = 0;
    bool allOnMain = true;
    const int token = tvcore::NotificationCenter::defaultCenter().addObserver(
        tarvelnotif::name, [&](const tvcore::Notification& n) {
            tvcore::performOnMainThreadAndWait([&] {
                allOnMain = allOnMain && tvcore::isMainThread();
                // Copied, as the controller does: a buffer shared with the hand-off would be released by the
                // reading thread, through a reference count the thread checker cannot see inside Qt.
                const QByteArray batch = n.userInfo.value(tarvelnotif::donet).toByteArray();
                onMain.append(batch.constData(), batch.size());
                lastModule = n.userInfo.value(tarvelnotif::module).toLongLong();
                ++batches;
            });
        });
    tvcore::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(4);
    const quint8 none[24] = {};
    queue.addOperation(tarvelqe1::initialise(none, 0, 20, 1, true, 0xFF, &tarvelqe2::initialise, &queue));
    queue.waitUntilAllOperationsAreFinished();
    tvcore::NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(lastModule, tarvelnotif::Blank);
    EXPECT_EQ(batches, 200000 / kBatchFrames);
    ASSERT_EQ(onMain.size(), tape.size());
    EXPECT_TRUE(onMain == tape) << "frames out of order";
}

} // namespace
