/*
 * Issues numbers under one mutex and advances the current turn as numbers are marked done. Every
 * waiter is woken on a single condition variable whenever the turn or the pending count changes.
 */
#include "handoff_order.h"

namespace tvcore {

quint64 HandOffOrder::take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_pending;
    return m_issued++;
}

void HandOffOrder::waitTurn(quint64 n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waitingForTurn;
    m_changed.wait(lock, [&] { return m_next >= n; });
    --m_waitingForTurn;
}

void HandOffOrder::done(quint64 n) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Numbers already past are ignored. With m_next at 0, done(2) is parked and done(0) moves
        // m_next to 1. Then done(1) moves it to 2 and, finding 2 parked, on to 3.
        if (n >= m_next) m_finishedEarly.insert(n);
        // A hand-off that finished before its turn must not hold up the ones behind it once its turn comes.
        while (m_finishedEarly.erase(m_next) > 0)
            ++m_next;
    }
    m_changed.notify_all();
}

void HandOffOrder::released() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_pending;
    }
    m_changed.notify_all();
}

void HandOffOrder::waitBelow(int limit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waitingForRoom;
    m_changed.wait(lock, [&] { return m_pending < limit; });
    --m_waitingForRoom;
}

int HandOffOrder::pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending;
}

bool HandOffOrder::heldBack() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waitingForRoom > 0;
}

int HandOffOrder::waitingForTurn() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waitingForTurn;
}

} // namespace tvcore
