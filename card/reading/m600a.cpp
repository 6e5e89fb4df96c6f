/*
 * Runs the reading loop as a background operation and maps how a run ended to a message key. main
 * reads one card per pass through the m600 library, compares the library's fault tally before and
 * after, and records what was gained against the card being read. Each pass's status bitmap,
 * column count and card words go to m_handoff, and the resulting m600b is queued with a ticket
 * from a shared PassOrder so passes post in order. The loop ends when single-card mode is set or
 * the bitmap has a report bit. faults() and lostCard() read under m_mutex, which main also holds
 * while recording.
 */
#include "m600a.h"

#include "m600.h"

#include <mutex>

#include <syslog.h>

namespace card {

std::atomic<bool> stopit{false};
std::atomic<bool> uneCrt{false};

QString alarmKey(unsigned b, bool lues) {
    // Checks run in a fixed order: not-found, then alarm 2, then the error combinations, the plain
    // error, alarm 4, and otherwise M6B3. So ERROR with USB_ERROR gives M6B2 even when alarm 4 is
    // also set.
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

QString m600a::faultName(int m600Fault) {
    switch (m600Fault) {
    case M600_FAULT_WRITE:
        return QStringLiteral("write error");
    case M600_FAULT_STALE:
        return QStringLiteral("stale handle");
    case M600_FAULT_UNPLUG:
        return QStringLiteral("unplug");
    case M600_FAULT_SHORT:
        return QStringLiteral("short reply");
    // Any kind not listed, out-of-range values included, is named timeout.
    default:
        return QStringLiteral("timeout");
    }
}

QList<tvcore::Provenance::Fault> m600a::faults() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults;
}

qint64 m600a::lostCard() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lostCard;
}

void m600a::main() {
    auto order = std::make_shared<PassOrder>();
    qint64 cards = 0;
    for (;;) {
        int columns = 0;
        uint16_t alarmWord = 0;
        syslog(LOG_DEBUG, "num log %d", 1);
        const m600_fault_tally before = m600_faults();
        int code = m600_read_card_into(carte, &alarmWord, &columns);
        const m600_fault_tally after = m600_faults();
        if (after.failures != before.failures || after.cards_lost != before.cards_lost) {
            // The pass went on after its earlier failures (they were retried); only a pass that failed
            // has an unrecovered last one.
            std::lock_guard<std::mutex> lock(m_mutex);
            // If the pass itself failed, one fault of the tally's last_fault kind is recorded as
            // unrecovered (false). Every other fault gained during the pass is recorded as retried
            // (true).
            bool lastTaken = code == M600_ERROR_SUCCESS;
            for (int kind = 0; kind < 6; ++kind) {
                unsigned n = after.by_kind[kind] - before.by_kind[kind];
                if (!lastTaken && kind == after.last_fault && n > 0) {
                    m_faults.append({cards + 1, faultName(kind), false});
                    lastTaken = true;
                    --n;
                }
                for (unsigned k = 0; k < n; ++k)
                    m_faults.append({cards + 1, faultName(kind), true});
            }
            // Only the first lost card of the run is kept.
            if (after.cards_lost != before.cards_lost && m_lostCard == 0) m_lostCard = cards + 1;
        }
        if (columns == 80) ++cards;
        // A stop request turns the pass result into an error code, so its bitmap comes from
        // error_to_bitmap.
        if (stopit.load()) code = M600_ERROR_EINVAL;
        const unsigned bitmap = code != 0 ? error_to_bitmap(code) : alarms_to_bitmap(alarmWord);
        const qint64 nbre = columns == 80 ? 80 : 0;

        // Blocks so the run stays at most kMaxPendingHandoffs passes ahead of those already
        // handled.
        order->waitBelow(kMaxPendingHandoffs);
        std::shared_ptr<m600b> b = m_handoff(bitmap, nbre, carte);
        if (b) {
            b->setOrder(order, order->take());
            b->setQueuePriority(2);
            queue->addOperation(std::move(b));
        }
        if (uneCrt.load() || (bitmap & M600_REPORT_MASK) != 0) break;
    }
}

} // namespace card
