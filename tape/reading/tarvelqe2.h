#pragma once
// One batch of a tape reading, posted as the notification "tarvel_notif" from the queue's thread. The
// hand-off copies its frames when it is made, so the reading may refill its buffer at once.
#include "handoff_order.h"
#include "operation_queue.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace tarvelnotif {
inline const QString name = QStringLiteral("tarvel_notif");
inline const QString module = QStringLiteral("module");
inline const QString nbre = QStringLiteral("nbre");
inline const QString donet = QStringLiteral("donet");

// "module" flags of the batch that ends a reading; -1 when an exchange failed.
enum Flag : int { AllPunched = 1, Blank = 2, StopCode = 4, StopRequest = 8, DeviceError = -1 };
} // namespace tarvelnotif

// The most frames one batch carries: a reading hands its frames on sixteen at a time.
constexpr int kBatchFrames = 16;

// The 32-byte buffers of a reading, seen as bytes or as four words.
union car16 {
    quint8 br[32];
    quint64 tr[4];
};

// Keeps the hand-offs of one reading in the order they were made, and the reading a bounded distance
// ahead of them.
using HandOffOrder = tvcore::HandOffOrder;

class tarvelqe2 : public tvcore::Operation {
public:
    // Copies nbr frames from crc (nbr is clamped to 0..kBatchFrames).
    static std::shared_ptr<tarvelqe2> initialise(qint64 fonct, const quint8* crc, qint64 nbr);
    ~tarvelqe2() override;

    // Puts the hand-off in its reading's order (optional: without it, main() posts at once); the number
    // comes from order->take().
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
