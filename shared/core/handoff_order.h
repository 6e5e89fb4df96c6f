#pragma once
// The order of one reading's hand-offs on their way to the observers, shared by both readings. Each
// hand-off takes a number when it is made and posts only when every earlier one has posted or will never
// run (a hand-off dropped from the queue by a cancel). The queue may run several hand-offs at once, so
// without this a later batch could overtake an earlier one.
//
// It also counts the hand-offs made and not yet ended, so that the reading loop can stay a bounded
// distance ahead: when the main thread stalls, its observers hold the hand-offs back and the loop waits
// (the board keeps what it reads meanwhile) instead of piling them up without limit.
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <set>

namespace tvcore {

class HandOffOrder {
public:
    // How far a reading may get ahead of the main thread, in hand-offs not yet ended. Only a board that
    // answers without reading or a stalled main thread ever gets there.
    static constexpr int kMaxPending = 256;

    // The next number; the hand-off counts as pending until released().
    quint64 take();
    // Blocks until every earlier number is done.
    void waitTurn(quint64 n);
    // The hand-off numbered n posted, or will never run.
    void done(quint64 n);
    // A hand-off ended, run or dropped.
    void released();
    // Blocks while `limit` or more hand-offs are pending.
    void waitBelow(int limit = kMaxPending);
    int pending() const;
    // Whether a reading is blocked in waitBelow (any thread).
    bool heldBack() const;
    // How many hand-offs are blocked in waitTurn: lets a test know that later hand-offs have reached their
    // wait instead of guessing it from time.
    int waitingForTurn() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    quint64 m_issued = 0;
    quint64 m_next = 0;                // the number whose turn it is
    std::set<quint64> m_finishedEarly; // done ahead of their turn (dropped hand-offs)
    int m_pending = 0;
    int m_waitingForRoom = 0;
    int m_waitingForTurn = 0;
};

} // namespace tvcore
