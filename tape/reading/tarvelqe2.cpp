#include "tarvelqe2.h"

#include "notification_center.h"

#include <algorithm>

quint64 HandOffOrder::take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_issued++;
}

void HandOffOrder::waitTurn(quint64 n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_next >= n; });
}

void HandOffOrder::done(quint64 n) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (n == m_next) {
            ++m_next;
            advance();
        } else if (n > m_next) {
            m_finishedEarly.insert(n);
        }
    }
    m_changed.notify_all();
}

void HandOffOrder::advance() {
    // A hand-off dropped from the queue before it ran finishes "early": the ones behind it must not wait
    // for it.
    auto it = m_finishedEarly.begin();
    while (it != m_finishedEarly.end() && *it == m_next) {
        ++m_next;
        it = m_finishedEarly.erase(it);
    }
}

std::shared_ptr<tarvelqe2> tarvelqe2::initialise(qint64 fonct, const quint8* crc, qint64 nbr) {
    std::shared_ptr<tarvelqe2> op(new tarvelqe2);
    op->m_module = fonct;
    op->m_nbre = (crc == nullptr) ? 0 : std::clamp<qint64>(nbr, 0, 16);
    op->m_donet = QByteArray(reinterpret_cast<const char*>(crc), op->m_nbre);
    return op;
}

tarvelqe2::~tarvelqe2() {
    if (m_order && !m_ran.load()) m_order->done(m_number);
}

void tarvelqe2::setOrder(std::shared_ptr<HandOffOrder> order, quint64 number) {
    m_order = std::move(order);
    m_number = number;
}

void tarvelqe2::main() {
    m_ran.store(true);
    if (m_order) m_order->waitTurn(m_number);
    QVariantMap info;
    info.insert(tarvelnotif::module, m_module);
    info.insert(tarvelnotif::nbre, m_nbre);
    info.insert(tarvelnotif::donet, m_donet);
    tvcore::NotificationCenter::defaultCenter().postNotification(tarvelnotif::name, info);
    if (m_order) m_order->done(m_number);
}
