#include "m600a.h"

#include "m600.h"

#include <syslog.h>

namespace card {

std::atomic<bool> stopit{false};
std::atomic<bool> uneCrt{false};

QString alarmKey(unsigned b, bool lues) {
    if ((b & M600_REPORT_MASK) == 0) return QString();
    if (b & M600_BIT_NOT_FOUND) return QStringLiteral("M6B6");
    if (b & M600_BIT_ALARM_2) return lues ? QStringLiteral("M6B7") : QStringLiteral("M6B4");
    if ((b & M600_BIT_ERROR) && (b & M600_BIT_OTHER_ERROR)) return QStringLiteral("M6B1");
    if ((b & M600_BIT_ERROR) && (b & M600_BIT_USB_ERROR)) return QStringLiteral("M6B2");
    if ((b & M600_BIT_ERROR) && (b & M600_BIT_STOPPED)) return QStringLiteral("M6B8");
    if (b & M600_BIT_ERROR) return QStringLiteral("M6B0");
    if (b & M600_BIT_ALARM_4) return QStringLiteral("M6B5");
    return QStringLiteral("M6B3");
}

std::shared_ptr<m600a> m600a::initialise(HandoffClass handoff, tvcore::OperationQueue* queue) {
    if (!handoff || !queue) return nullptr;
    auto op = std::make_shared<m600a>();
    op->queue = queue;
    op->m_handoff = handoff;
    return op;
}

void m600a::main() {
    auto order = std::make_shared<PassOrder>();
    for (;;) {
        int columns = 0;
        uint16_t alarmWord = 0;
        syslog(LOG_DEBUG, "num log %d", 1);
        int code = m600_read_card_into(carte, &alarmWord, &columns);
        if (stopit.load()) code = M600_ERROR_EINVAL;
        const unsigned bitmap = code != 0 ? error_to_bitmap(code) : alarms_to_bitmap(alarmWord);
        const qint64 nbre = columns == 80 ? 80 : 0;

        order->waitBelow(kMaxPendingHandoffs);
        std::shared_ptr<m600b> b = m_handoff(bitmap, nbre, carte);
        if (b) {
            b->setOrder(order, order->nextTicket());
            b->setQueuePriority(2);
            queue->addOperation(std::move(b));
        }
        if (uneCrt.load() || (bitmap & M600_REPORT_MASK) != 0) break;
    }
}

} // namespace card
