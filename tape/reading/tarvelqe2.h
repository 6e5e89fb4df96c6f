#pragma once
// One batch of a tape reading, posted as the notification "tarvel_notif" from the queue's thread. The
// hand-off copies its frames when it is made, so the reading may refill its buffer at once.
#include "operation_queue.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace tarvelnotif {
inline const QString name = QStringLiteral("tarvel_notif");
inline const QString module = QStringLiteral("module");
inline const QString nbre = QStringLiteral("nbre");
inline const QString donet = QStringLiteral("donet");

// "module" flags of the batch that ends a reading; -1 when an exchange failed.
enum Flag : int { AllPunched = 1, Blank = 2, StopCode = 4, StopRequest = 8, DeviceError = -1 };
} // namespace tarvelnotif

// The 32-byte buffers of a reading, seen as bytes or as four words.
union car16 {
    quint8 br[32];
    quint64 tr[4];
};

// Keeps the hand-offs of one reading in the order they were made: each takes a number when it is made and
// posts only when all earlier ones have posted or will never run.
class HandOffOrder {
public:
    quint64 take();
    // Blocks until every earlier number is done.
    void waitTurn(quint64 n);
    void done(quint64 n);

private:
    void advance(); // under the lock
    std::mutex m_mutex;
    std::condition_variable m_changed;
    quint64 m_issued = 0;
    quint64 m_next = 0;
    std::set<quint64> m_finishedEarly;
};

class tarvelqe2 : public tvcore::Operation {
public:
    // Copies nbr frames from crc (nbr is clamped to 0..16).
    static std::shared_ptr<tarvelqe2> initialise(qint64 fonct, const quint8* crc, qint64 nbr);
    ~tarvelqe2() override;

    // Puts the hand-off in its reading's order (optional: without it, main() posts at once).
    void setOrder(std::shared_ptr<HandOffOrder> order, quint64 number);

    // Posts "tarvel_notif" with {"module", "nbre", "donet"}.
    void main() override;

    qint64 module() const { return m_module; }
    qint64 nbre() const { return m_nbre; }
    const QByteArray& donet() const { return m_donet; }

private:
    tarvelqe2() = default;
    qint64 m_module = 0;
    qint64 m_nbre = 0;
    QByteArray m_donet;
    std::shared_ptr<HandOffOrder> m_order;
    quint64 m_number = 0;
    std::atomic<bool> m_ran{false};
};
