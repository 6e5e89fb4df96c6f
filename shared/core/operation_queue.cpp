/*
 * Runs shared Operation objects on worker threads. addOperation inserts into a priority-ordered
 * waiting deque, and startWhatCan starts one thread per free slot up to m_max; each thread loops
 * in worker, taking further waiting operations while there is work and room. m_mutex guards all
 * counters and lists. m_changed and wakeMainThread announce each change that could let a waiter
 * return. Ended threads record their ids for the next startWhatCan, or the destructor, to join.
 */
#include "operation_queue.h"

#include "main_thread.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <exception>

namespace tvcore {

OperationQueue::OperationQueue() = default;

// Waiting operations are dropped first, so only running ones delay destruction; every thread is
// still joined afterwards, because the wait returns once m_running reaches 0, which can be before
// the last worker has returned.
OperationQueue::~OperationQueue() {
    {
        std::lock_guard lock(m_mutex);
        for (auto& op : m_waiting)
            op->cancel();
        m_waiting.clear();
    }
    waitUntilAllOperationsAreFinished();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
        m_finishedThreads.clear();
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

void OperationQueue::setMaxConcurrentOperationCount(int n) {
    std::unique_lock lock(m_mutex);
    // Values below 1 become 1. Raising the limit starts waiting operations at once; lowering it
    // only stops workers from taking new ones.
    m_max = std::max(1, n);
    startWhatCan(lock);
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(m_mutex);
    return m_max;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> op) {
    if (!op) return;
    std::unique_lock lock(m_mutex);
    // Higher priority first; within one priority, in the order added.
    const int p = op->queuePriority();
    // Example: with waiting priorities 2, 2, 0, a new priority-2 operation lands at index 2, after
    // both 2s and before the 0.
    auto at = std::find_if(m_waiting.begin(), m_waiting.end(),
                           [p](const std::shared_ptr<Operation>& w) { return w->queuePriority() < p; });
    m_waiting.insert(at, std::move(op));
    startWhatCan(lock);
}

void OperationQueue::cancelAllOperations() {
    std::unique_lock lock(m_mutex);
    for (auto& op : m_waiting)
        op->cancel();
    m_waiting.clear();
    for (auto& op : m_runningOps)
        op->cancel();
    // An emptied waiting list may make a waiter's condition true, so thread waiters are notified,
    // and the main thread is woken once the lock is released.
    m_changed.notify_all();
    lock.unlock();
    wakeMainThread();
}

int OperationQueue::waitingCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}

int OperationQueue::operationCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size()) + m_running;
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    if (!isMainThread()) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting.empty() && m_running == 0; });
        return;
    }
    // On the main thread, keep serving the workers' hand-offs while waiting, or an operation that
    // waits for the main thread would never finish.
    for (;;) {
        // The generation is read before serving and checking, so a wake that arrives after the
        // check is not lost to waitForMainThreadWake.
        const auto generation = mainThreadWakeGeneration();
        serveMainThreadHandoffs();
        {
            std::lock_guard lock(m_mutex);
            if (m_waiting.empty() && m_running == 0) return;
        }
        waitForMainThreadWake(generation, 100);
    }
}

bool OperationQueue::waitUntilAllOperationsAreFinished(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const auto idle = [this] { return m_waiting.empty() && m_running == 0; };
    if (!isMainThread()) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_until(lock, deadline, idle);
    }
    for (;;) {
        const auto generation = mainThreadWakeGeneration();
        serveMainThreadHandoffs();
        {
            std::lock_guard lock(m_mutex);
            if (idle()) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        waitForMainThreadWake(generation, int(left.count()));
    }
}

// The unused lock parameter marks that the caller must hold m_mutex.
void OperationQueue::joinFinished(std::unique_lock<std::mutex>&) {
    // A finished worker pushes its id as the last thing it does under the lock, so joining here waits
    // at most for its return.
    for (const auto& id : m_finishedThreads) {
        auto it = std::find_if(m_threads.begin(), m_threads.end(),
                               [&](const std::thread& t) { return t.get_id() == id; });
        if (it != m_threads.end()) {
            it->join();
            m_threads.erase(it);
        }
    }
    m_finishedThreads.clear();
}

void OperationQueue::startWhatCan(std::unique_lock<std::mutex>& lock) {
    joinFinished(lock);
    // Each started operation gets a new thread counted once in m_running; that thread may go on to
    // run more operations without changing the count.
    while (m_running < m_max && !m_waiting.empty()) {
        auto op = m_waiting.front();
        m_waiting.pop_front();
        ++m_running;
        m_runningOps.push_back(op);
        m_threads.emplace_back(&OperationQueue::worker, this, std::move(op));
    }
}

// Catching here keeps an exception from leaving the thread function, which would call
// std::terminate.
void OperationQueue::runOne(std::shared_ptr<Operation> op) {
    try {
        op->main();
    } catch (const std::exception& e) {
        qWarning("Background operation failed: %s", e.what());
    } catch (...) {
        qWarning("Background operation failed with an unknown exception");
    }
}

// One worker thread runs operations one after the other while there is work and room, so that a long
// reading with thousands of hand-offs does not make thousands of threads.
void OperationQueue::worker(std::shared_ptr<Operation> op) {
    for (;;) {
        runOne(op);
        std::unique_lock lock(m_mutex);
        // The operation leaves m_runningOps only after main returns, so cancelAllOperations can
        // mark it cancelled for as long as it runs.
        m_runningOps.erase(std::find(m_runningOps.begin(), m_runningOps.end(), op));
        op.reset();
        // m_running still counts this worker, so taking the next operation keeps the count
        // unchanged; if the maximum was lowered below the count, the worker ends instead.
        if (m_running <= m_max && !m_waiting.empty()) {
            op = m_waiting.front();
            m_waiting.pop_front();
            m_runningOps.push_back(op);
            lock.unlock();
            continue;
        }
        --m_running;
        m_changed.notify_all();
        lock.unlock();
        // From here a waiter may return, but the destructor joins every thread, so the queue still
        // exists when the id is pushed below.
        wakeMainThread();
        lock.lock();
        m_finishedThreads.push_back(std::this_thread::get_id());
        return;
    }
}

} // namespace tvcore
