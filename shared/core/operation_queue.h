#pragma once
// A queue of background operations: at most N run at once, each on its own worker thread, started in
// order of priority (higher first) and, within one priority, in the order they were added.
// cancelAllOperations() drops the operations that have not started yet and marks the running ones
// cancelled (they decide themselves whether to look at it).
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tvcore {

class Operation {
public:
    virtual ~Operation() = default;
    virtual void main() = 0;

    // Normal is 0; the readings' hand-offs use 2 (high).
    void setQueuePriority(int p) { m_priority = p; }
    int queuePriority() const { return m_priority; }
    bool isCancelled() const { return m_cancelled.load(); }
    void cancel() { m_cancelled.store(true); }

private:
    int m_priority = 0;
    std::atomic<bool> m_cancelled{false};
};

class OperationQueue {
public:
    OperationQueue();
    // Drops what has not started and waits for the running operations (see
    // waitUntilAllOperationsAreFinished).
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void setMaxConcurrentOperationCount(int n);
    int maxConcurrentOperationCount() const;
    void addOperation(std::shared_ptr<Operation> op);
    void cancelAllOperations();
    // Operations added and not yet finished (waiting or running). 0 means idle.
    int operationCount() const;
    bool isIdle() const { return operationCount() == 0; }
    // Operations added and not yet started.
    int waitingCount() const;
    // Blocks until no operation is waiting or running. On the main thread it keeps serving the
    // main-thread hand-offs (tvcore::performOnMainThreadAndWait) while it waits, so an operation that
    // waits for the main thread cannot deadlock it.
    void waitUntilAllOperationsAreFinished();
    // The same, for at most `milliseconds`: true once nothing is waiting or running. Lets a caller show
    // progress while it waits without polling the queue.
    bool waitUntilAllOperationsAreFinished(int milliseconds);

private:
    void startWhatCan(std::unique_lock<std::mutex>& lock);
    void runOne(std::shared_ptr<Operation> op);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Operation>> m_waiting;
    int m_running = 0;
    int m_max = 1;
    std::vector<std::thread> m_threads;
    std::vector<std::shared_ptr<Operation>> m_runningOps;
    std::vector<std::thread::id> m_finishedThreads; // ended, still to be joined
    void joinFinished(std::unique_lock<std::mutex>& lock);
    void worker(std::shared_ptr<Operation> op);
};

} // namespace tvcore
