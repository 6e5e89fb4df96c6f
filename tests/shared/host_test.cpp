/*
 * Tests the operation queue, the notification centre and the hand-off of work from worker threads
 * to the main thread. FnOp turns any callable into an Operation that can also read its own cancel
 * flag, and Gate holds such operations in place until the test opens it, so the queue can be
 * inspected while its running and waiting sets are fixed. The hand-off tests expect the test's own
 * thread to be the main thread, and they pump the Qt event loop themselves with processEvents. The
 * shutdown test resumes hand-offs before it ends, so the tests after it find hand-offs working
 * again.
 */
#include "main_thread.h"
#include "notification_center.h"
#include "operation_queue.h"
#include "wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace tvcore;

namespace {

class FnOp : public Operation {
public:
    // The priority is set here, before addOperation, because the queue picks the next operation to
    // start by this value.
    explicit FnOp(std::function<void(FnOp&)> f, int priority = 0) : m_f(std::move(f)) {
        setQueuePriority(priority);
    }
    // The operation passes itself to the callable, so the callable can call isCancelled while it
    // runs.
    void main() override { m_f(*this); }

private:
    std::function<void(FnOp&)> m_f;
};

std::shared_ptr<FnOp> op(std::function<void(FnOp&)> f, int priority = 0) {
    return std::make_shared<FnOp>(std::move(f), priority);
}

// A gate that operations wait at until the test opens it (never longer than a few seconds, so a
// broken queue fails the test instead of hanging it).
class Gate {
public:
    void open() {
        std::lock_guard l(m);
        opened = true;
        cv.notify_all();
    }
    // Returns false only when the five seconds run out; every caller here ignores the result.
    bool wait() {
        std::unique_lock l(m);
        // The predicate covers spurious wake-ups and an open() that came before the wait, since
        // opened never goes back to false.
        return cv.wait_for(l, std::chrono::seconds(5), [&] { return opened; });
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool opened = false;
};

} // namespace

// With one slot, taken first by the blocker, all five later operations are waiting together when
// the gate opens; without the blocker the first one added would start at once, whatever its
// priority.
TEST(OperationQueue, StartsByPriorityThenInOrderAdded) {
    OperationQueue q;
    q.setMaxConcurrentOperationCount(1);
    Gate gate;
    std::atomic<bool> blockerRunning{false};
    q.addOperation(op([&](FnOp&) {
        blockerRunning = true;
        gate.wait();
    }));
    // Waiting for the blocker to run makes sure it holds the slot before the others are added.
    ASSERT_TRUE(testsupport::waitUntil([&] { return blockerRunning.load(); }, 5000));
    std::mutex m;
    std::vector<std::string> order;
    const struct {
        const char* name;
        int priority;
    } rows[] = {{"a0", 0}, {"b2", 2}, {"c0", 0}, {"d2", 2}, {"e1", 1}};
    for (const auto& row : rows) {
        std::string name = row.name;
        q.addOperation(op(
            [&, name](FnOp&) {
                std::lock_guard l(m);
                order.push_back(name);
            },
            row.priority));
    }
    // The count is the running blocker plus the five waiting, 1 + 5 = 6.
    EXPECT_EQ(q.operationCount(), 6);
    EXPECT_FALSE(q.isIdle());
    gate.open();
    q.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(q.isIdle());
    // Higher priority first and equal priorities in the order added: b2, d2, then e1, then a0, c0.
    EXPECT_EQ(order, (std::vector<std::string>{"b2", "d2", "e1", "a0", "c0"}));
}

TEST(OperationQueue, CancelDropsWaitingAndFlagsRunning) {
    OperationQueue q;
    q.setMaxConcurrentOperationCount(1);
    Gate gate;
    std::atomic<bool> sawCancel{false}, started{false};
    std::atomic<int> laterRan{0};
    q.addOperation(op([&](FnOp& self) {
        started = true;
        gate.wait();
        // The flag is read after the gate opens, so it shows a cancel that came while the
        // operation was already running.
        sawCancel = self.isCancelled();
    }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return started.load(); }, 5000));
    for (int i = 0; i < 3; ++i)
        q.addOperation(op([&](FnOp&) { ++laterRan; }));
    q.cancelAllOperations();
    // The three waiting operations are removed at once and only the blocked one stays counted.
    EXPECT_EQ(q.operationCount(), 1); // only the running one is left
    gate.open();
    q.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(laterRan, 0);
    // The queue keeps working after a cancel.
    q.addOperation(op([&](FnOp&) { ++laterRan; }));
    q.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(laterRan, 1);
}

TEST(OperationQueue, RunsUpToTheLimitAtOnceAndNoMore) {
    for (int limit : {1, 2, 4}) {
        OperationQueue q;
        q.setMaxConcurrentOperationCount(limit);
        Gate gate;
        std::atomic<int> running{0}, peak{0}, done{0};
        for (int i = 0; i < limit + 3; ++i) {
            q.addOperation(op([&](FnOp&) {
                // The peak is raised with a compare-exchange loop: on failure p is reloaded, and
                // the loop stops once the peak is at least now.
                const int now = ++running;
                int p = peak.load();
                while (now > p && !peak.compare_exchange_weak(p, now)) {
                }
                gate.wait();
                --running;
                ++done;
            }));
        }
        // Exactly `limit` start; the others wait for a free place.
        EXPECT_TRUE(testsupport::waitUntil([&] { return running.load() == limit; }, 5000)) << limit;
        // The queue itself holds the rest back: not one of them has been handed to a thread.
        EXPECT_EQ(q.waitingCount(), 3) << limit;
        EXPECT_EQ(running.load(), limit);
        gate.open();
        q.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(peak.load(), limit);
        EXPECT_EQ(done.load(), limit + 3);
    }
}

TEST(OperationQueue, ThrowingOperationDoesNotStopTheQueue) {
    OperationQueue q;
    std::atomic<bool> after{false};
    // Uses the queue's default limit; the second operation must still run after the first throws
    // from main.
    q.addOperation(op([](FnOp&) { throw std::runtime_error("boom"); }));
    q.addOperation(op([&](FnOp&) { after = true; }));
    q.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(after);
}

TEST(NotificationCenter, ObserversRunOnThePostingThreadInOrder) {
    NotificationCenter nc;
    std::vector<std::string> calls;
    std::thread::id seenOn;
    QVariantMap seenInfo;
    // The returned token is what removeObserver takes later.
    const int t1 = nc.addObserver("tarvel_notif", [&](const Notification& n) {
        calls.push_back("first");
        seenOn = std::this_thread::get_id();
        seenInfo = n.userInfo;
    });
    nc.addObserver("other", [&](const Notification&) { calls.push_back("other"); });
    // An observer added under an empty name gets every notification, after the observers of that
    // name, as the expected call list shows.
    nc.addObserver(QString(), [&](const Notification& n) { calls.push_back("any:" + n.name.toStdString()); });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        nc.postNotification("tarvel_notif", {{"module", 0}, {"nbre", 16}});
    });
    t.join();
    EXPECT_EQ(seenOn, poster);
    EXPECT_EQ(seenInfo.value("nbre").toInt(), 16);
    // The "other" observer is not called, since its name does not match.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "any:tarvel_notif"}));
    nc.removeObserver(t1);
    calls.clear();
    nc.postNotification("tarvel_notif");
    EXPECT_EQ(calls, (std::vector<std::string>{"any:tarvel_notif"}));
}

TEST(NotificationCenter, ObserverMayPostAndSubscribeWithoutDeadlock) {
    NotificationCenter nc;
    int inner = 0;
    // The test passes only if the centre lets an observer add an observer and post again while it
    // is still delivering.
    nc.addObserver("outer", [&](const Notification&) {
        nc.addObserver("inner", [&](const Notification&) { ++inner; });
        nc.postNotification("inner");
    });
    nc.postNotification("outer");
    EXPECT_EQ(inner, 1);
}

// The reading's pattern: a worker posts a notification whose observer hands the batch to the main
// thread and waits; the main thread is itself blocked waiting for the queue.
TEST(MainThreadHandoff, WorkerHandsOffWhileMainThreadWaitsForQueue) {
    ASSERT_TRUE(isMainThread());
    NotificationCenter nc;
    std::vector<int> handled;
    bool allOnMain = true;
    nc.addObserver("batch", [&](const Notification& n) {
        const int k = n.userInfo.value("k").toInt();
        // The worker blocks until the main thread has run this; the main thread is inside
        // waitUntilAllOperationsAreFinished, so that wait has to serve hand-offs or neither side
        // moves on.
        EXPECT_TRUE(performOnMainThreadAndWait([&, k] {
            allOnMain = allOnMain && isMainThread();
            handled.push_back(k);
        }));
    });
    OperationQueue q;
    q.setMaxConcurrentOperationCount(4);
    q.addOperation(op([&](FnOp&) {
        for (int k = 0; k < 200; ++k)
            nc.postNotification("batch", {{"k", k}});
    }));
    q.waitUntilAllOperationsAreFinished();
    ASSERT_EQ(handled.size(), 200u);
    // One worker posts one at a time and waits for each hand-off, so the batches must arrive in
    // order 0 to 199.
    for (int k = 0; k < 200; ++k)
        ASSERT_EQ(handled[k], k);
    EXPECT_TRUE(allOnMain);
}

TEST(MainThreadHandoff, ServedByTheEventLoop) {
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    std::thread t([&] {
        performOnMainThreadAndWait([&] { ranOnMain = isMainThread(); });
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // The worker finishes only when the main thread runs its hand-off, which happens here, during
    // processEvents; the five-second limit keeps a broken hand-off from hanging the test.
    while (!done && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    t.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(ranOnMain);
    // Fire-and-forget hand-offs run later, on the main thread, in order.
    std::vector<int> later;
    std::thread t2([&] {
        for (int i = 0; i < 3; ++i)
            performOnMainThread([&later, i] { later.push_back(i); });
    });
    // performOnMainThread does not wait, so all three are queued before the main thread runs any
    // of them.
    t2.join();
    timer.restart();
    while (later.size() < 3 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(later, (std::vector<int>{0, 1, 2}));
}

TEST(MainThreadHandoff, ShutdownReleasesWaitersWithoutRunning) {
    std::atomic<int> ran{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([&] {
            if (!performOnMainThreadAndWait([&] { ++ran; })) ++refused;
        });
    // Whether a worker is already waiting or comes after the shutdown, it must be released.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    shutdownMainThreadHandoffs();
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(refused.load(), 3);
    EXPECT_EQ(ran.load(), 0);
    // Even on the main thread, where the call could run directly, it is refused while hand-offs
    // are shut down.
    EXPECT_FALSE(performOnMainThreadAndWait([&] { ++ran; })); // even on the main thread
    resumeMainThreadHandoffs();
    // Events are processed to show that nothing refused during the shutdown was kept to run later.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.load(), 0);
    // On the main thread the call has run the function by the time it returns, so ran is 1 right
    // away.
    EXPECT_TRUE(performOnMainThreadAndWait([&] { ++ran; }));
    EXPECT_EQ(ran.load(), 1);
}
