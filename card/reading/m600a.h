#pragma once
// The reading run: one background operation that reads cards pass after pass through the card library
// and hands every pass on through an m600b on the same queue, in pass order.
#include "m600b.h"
#include "operation_queue.h"
#include "provenance.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace card {

// Set by the controller on the main thread, read by the run once per pass.
extern std::atomic<bool> stopit; // the operator asked to stop
extern std::atomic<bool> uneCrt; // single-card mode: a run makes exactly one pass

// The message key ("M6B0" to "M6B8") that tells the operator how a run ended, for the status bitmap of
// its last pass and whether cards were read before it (lues, "read": an empty hopper after them means the
// deck went through); an empty string when the bitmap reports nothing (neither 0x001 nor 0x008).
QString alarmKey(unsigned bitmap, bool lues);

// The hand-off "class": how the run makes the hand-off of a pass.
using HandoffClass = std::shared_ptr<m600b> (*)(qint64 module, qint64 nbre, const uint16_t* k80);

class m600a : public tvcore::Operation {
public:
    // No operation when handoff is null. The queue must outlive the run (the controller waits for its
    // queue before deleting it).
    static std::shared_ptr<m600a> initialise(HandoffClass handoff, tvcore::OperationQueue* queue);

    void main() override;

    // How far the run may get ahead of the main thread, in passes not yet handled. Only a reader that
    // answers without reading (an alarm word with no meaning of its own) or a stalled window gets there.
    static constexpr int kMaxPendingHandoffs = PassOrder::kMaxPending;

    tvcore::OperationQueue* queue = nullptr;
    uint16_t carte[80] = {};

    // Every exchange of the run that failed, at the number (from 1, in this run) of the card being read:
    // retried and recovered ones, and the one that ended the run (any thread).
    QList<tvcore::Provenance::Fault> faults() const;
    // The number (from 1, in this run) of the card that went through the reader while its columns did
    // not arrive; 0 when none did (any thread).
    qint64 lostCard() const;
    static QString faultName(int m600Fault);

private:
    HandoffClass m_handoff = nullptr;
    mutable std::mutex m_mutex;
    QList<tvcore::Provenance::Fault> m_faults;
    qint64 m_lostCard = 0;
};

} // namespace card
