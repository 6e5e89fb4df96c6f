/*
 * Posts one reading pass to the main side as a notification carrying module, nbre and the card
 * bytes. The card's words are copied into a 160-byte array, or zeros when none are given, so the
 * reader's buffer may change after the hand-off. With a PassOrder ticket, main waits for its turn
 * before posting and marks the ticket done afterwards. The destructor also marks a ticket that
 * never ran as done, so a cancelled hand-off does not block later passes.
 */
#include "m600b.h"

#include "notification_center.h"

#include <QVariantMap>

namespace card {

const QString kM600Notif = QStringLiteral("m600notif");

std::shared_ptr<m600b> m600b::initialise(qint64 module, qint64 nbre, const uint16_t* k80) {
    auto op = std::make_shared<m600b>();
    op->module = module;
    op->nbr = nbre;
    op->card = k80 ? QByteArray(reinterpret_cast<const char*>(k80), 160) : QByteArray(160, '\0');
    return op;
}

m600b::~m600b() {
    if (m_order) {
        // A hand-off dropped by a cancel never posts: let the later ones of its run go on.
        if (m_hasTicket && !m_ran) m_order->done(m_ticket);
        m_order->released();
    }
}

void m600b::setOrder(std::shared_ptr<PassOrder> order, quint64 ticket) {
    m_order = std::move(order);
    m_ticket = ticket;
    m_hasTicket = true;
}

void m600b::main() {
    if (m_order && m_hasTicket) m_order->waitTurn(m_ticket);
    QVariantMap info;
    info.insert(QStringLiteral("module"), module);
    info.insert(QStringLiteral("nbre"), nbr);
    info.insert(QStringLiteral("card"), card);
    tvcore::NotificationCenter::defaultCenter().postNotification(kM600Notif, info);
    m_ran = true;
    if (m_order && m_hasTicket) m_order->done(m_ticket);
}

} // namespace card
