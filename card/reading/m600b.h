#pragma once
// The hand-off of one card-read pass: posts "m600notif" with the pass's status bitmap ("module"), its
// column count ("nbre": 80 when a card was read, else 0) and its own copy of the 80 column words
// ("card", 160 bytes, host byte order, stored form).
#include "handoff_order.h"
#include "operation_queue.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace card {

extern const QString kM600Notif; // "m600notif"

// Keeps the passes of one run in order on their way to the observers, and the run a bounded distance
// ahead of them.
using PassOrder = tvcore::HandOffOrder;

class m600b : public tvcore::Operation {
public:
    // Copies the 80 words at k80 (the caller may reuse them at once). A null k80 gives a blank card.
    static std::shared_ptr<m600b> initialise(qint64 module, qint64 nbre, const uint16_t* k80);
    ~m600b() override;

    void main() override;

    // Places this hand-off in its run's order (m600a does it before queuing); the ticket comes from
    // order->take().
    void setOrder(std::shared_ptr<PassOrder> order, quint64 ticket);

    qint64 module = 0;
    qint64 nbr = 0;
    QByteArray card; // 160 bytes

private:
    std::shared_ptr<PassOrder> m_order;
    quint64 m_ticket = 0;
    bool m_hasTicket = false;
    bool m_ran = false;
};

} // namespace card
