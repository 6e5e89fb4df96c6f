/*
 * Copies one batch of frames and posts it as a notification from the queue's thread. With a
 * HandOffOrder, main waits for its number's turn, posts, then marks that number done. A hand-off
 * destroyed without running marks its number done from the destructor, so later batches are not
 * held.
 */
#include "tarvelqe2.h"

#include "notification_center.h"

#include <algorithm>

std::shared_ptr<tarvelqe2> tarvelqe2::initialise(qint64 fonct, const quint8* crc, qint64 nbr) {
    std::shared_ptr<tarvelqe2> op(new tarvelqe2);
    op->m_module = fonct;
    // For example, nbr 20 keeps 16 frames and -3 keeps none; a null crc always gives an empty
    // batch.
    op->m_nbre = (crc == nullptr) ? 0 : std::clamp<qint64>(nbr, 0, kBatchFrames);
    op->m_donet = QByteArray(reinterpret_cast<const char*>(crc), op->m_nbre);
    return op;
}

tarvelqe2::~tarvelqe2() {
    if (!m_order) return;
    // A hand-off dropped by a cancel never posts: the later ones of its reading must not wait for it.
    if (!m_ran.load()) m_order->done(m_number);
    m_order->released();
}

void tarvelqe2::setOrder(std::shared_ptr<HandOffOrder> order, quint64 number) {
    m_order = std::move(order);
    m_number = number;
}

void tarvelqe2::main() {
    // Set first, so the destructor does not mark this number done a second time.
    m_ran.store(true);
    if (m_order) m_order->waitTurn(m_number);
    QVariantMap info;
    info.insert(tarvelnotif::module, m_module);
    info.insert(tarvelnotif::nbre, m_nbre);
    info.insert(tarvelnotif::donet, m_donet);
    tvcore::NotificationCenter::defaultCenter().postNotification(tarvelnotif::name, info);
    if (m_order) m_order->done(m_number);
}
