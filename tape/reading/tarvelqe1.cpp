#include "tarvelqe1.h"

#include <algorithm>
#include <cstring>
#include <thread>

// The frames not yet handed on (fewer than a batch) plus one reply's frames (at most a batch) must fit in
// the reading's buffer, and so must the stop list: both are indexed without a further check.
static_assert(2 * kBatchFrames <= int(sizeof(car16::br)), "a batch kept plus a reply overflow the buffer");
static_assert(tarvelqe1::kStopCodes <= int(sizeof(car16::br)), "the stop list overflows its buffer");

std::atomic<tarvel_handle_t*> handle{nullptr};
std::atomic<bool> stop{false};
std::atomic<int> beurk{TARVEL_ERROR_SUCCESS};

std::shared_ptr<tarvelqe1> tarvelqe1::initialise(const quint8* Karet, qint64 ff, qint64 nul, qint64 sns,
                                                 bool binr, quint64 masq, HandOffMaker cc,
                                                 tvcore::OperationQueue* qq) {
    if (cc == nullptr || qq == nullptr) return nullptr;
    std::shared_ptr<tarvelqe1> op(new tarvelqe1);
    std::memset(op->m_krStop.br, 0, sizeof op->m_krStop.br);
    if (Karet != nullptr) {
        for (int i = 0; i < kStopCodes && Karet[i] != 0; ++i)
            op->m_krStop.br[i] = Karet[i];
    }
    op->m_lesFF = ff;
    op->m_lesNul = nul;
    op->m_leSens = sns;
    op->m_binair = binr;
    op->m_masque = quint8(masq & 0xFF);
    op->m_maker = cc;
    op->m_queue = qq;
    op->m_order = std::make_shared<HandOffOrder>();
    return op;
}

QString tarvelqe1::faultName(int tarvelFault) {
    switch (tarvelFault) {
    case TARVEL_FAULT_WRITE:
        return QStringLiteral("write error");
    case TARVEL_FAULT_STALE:
        return QStringLiteral("stale handle");
    case TARVEL_FAULT_UNPLUG:
        return QStringLiteral("unplug");
    default:
        return QStringLiteral("timeout");
    }
}

QList<tvcore::Provenance::Fault> tarvelqe1::faults() const {
    std::lock_guard<std::mutex> lock(m_faultsMutex);
    return m_faults;
}

void tarvelqe1::noteFault(const QString& what, bool recovered) {
    std::lock_guard<std::mutex> lock(m_faultsMutex);
    m_faults.append({m_received.load(std::memory_order_relaxed) + 1, what, recovered});
}

void tarvelqe1::main() {
    using Clock = std::chrono::steady_clock;
    // Frames must not wait in the buffer for a whole batch that a slow or stopped tape will not complete:
    // the operator watches them arrive, and a reading may end long after its last frame.
    constexpr auto kHandOnWithin = std::chrono::milliseconds(200);
    // A board with no frame for us answers at once: asking again at once would keep a processor busy for
    // as long as the tape stands still (the idle stop waits seconds). A short pause after an empty reply
    // costs a waiting reading nothing and a moving tape no frame (the board keeps what it reads).
    constexpr auto kEmptyReplyPause = std::chrono::milliseconds(5);

    m_kff = m_knl = m_kkr = 0;
    std::memset(m_ici.br, 0, sizeof m_ici.br);
    // A binary reading asks for a whole batch at each exchange.
    const quint8 npad = m_binair ? kBatchFrames : 1;
    int result = TARVEL_ERROR_SUCCESS;
    for (;;) {
        tarvel_cmd_t cmd = {};
        cmd[0] = 0;
        cmd[1] = npad;
        cmd[2] = quint8(m_leSens & 0xFF);
        int received = 0;
        const Clock::time_point asked = Clock::now();
        tarvel_handle_t* const board = m_exchange ? nullptr : handle.load();
        const unsigned failuresBefore = board ? board->failures : 0;
        result = m_exchange ? m_exchange(cmd, &received) : send_recv_cmd_or_reopen(board, cmd, &received);
        const Clock::time_point answered = Clock::now();
        m_exchanges.fetch_add(1, std::memory_order_relaxed);
        if (board && board->failures != failuresBefore) {
            // The library retried after a failure: recovered when the retry answered.
            const unsigned failures = board->failures - failuresBefore;
            for (unsigned k = 0; k < failures; ++k)
                noteFault(faultName(board->last_fault), result == TARVEL_ERROR_SUCCESS);
        } else if (result != TARVEL_ERROR_SUCCESS) {
            noteFault(board && result == TARVEL_ERROR_NOT_FOUND ? QStringLiteral("unplug")
                                                                : QStringLiteral("timeout"),
                      false);
        }
        if (result != TARVEL_ERROR_SUCCESS) {
            // The frames of earlier cycles not yet handed on go with the error batch, and nothing after
            // it: the reply of a failed exchange holds no frames.
            endOnDeviceError();
            break;
        }
        // Only the bytes that arrived are the board's; beyond them the buffer still holds the request.
        const bool counted = received > TARVEL_REPLY_NCHARS;
        const qint64 announced = counted ? std::min<qint64>(npad, cmd[TARVEL_REPLY_NCHARS]) : 0;
        const qint64 carried = std::clamp<qint64>(received - TARVEL_REPLY_FRAMES, 0, announced);
        for (qint64 i = 0; i < carried; ++i)
            m_ici.br[m_kkr++] = cmd[TARVEL_REPLY_FRAMES + i];
        m_received.fetch_add(carried, std::memory_order_relaxed);
        if (!counted || carried < announced) {
            // A reply cut short: the board has already moved the tape past the frames that did not arrive,
            // so the reading cannot go on without a hole. It ends as a device error after the frames that
            // did arrive, and the operator knows the tape must be read again from there.
            result = TARVEL_ERROR_IO;
            noteFault(QStringLiteral("short reply"), false);
            endOnDeviceError();
            break;
        }
        // A reply cut short after every frame it announced lost nothing: the failure is recorded as
        // recovered.
        if (received < TARVEL_REPLY_SIZE) noteFault(QStringLiteral("short reply"), true);
        if (!lirePlus(m_ici, m_kkr, carried)) break;
        if (carried == 0) std::this_thread::sleep_for(kEmptyReplyPause);
        if (m_kkr == 0) continue;
        if (m_kkr <= carried) m_oldest = answered; // all that is left came with this reply
        // A reply with fewer frames than asked means the board has no more for now; otherwise the frames
        // go when the next exchange, if it lasts as long as this one, would keep them past the limit.
        if (carried < npad || (answered - m_oldest) + (answered - asked) >= kHandOnWithin)
            handOnFront(0, m_kkr);
    }
    beurk.store(result);
}

bool tarvelqe1::lirePlus(car16& bbf, qint64 ndx, qint64 fresh) {
    int funct = 0;
    // Only the frames of this cycle are examined: a frame examined twice would count twice towards a
    // leader, and a cycle that brought nothing has nothing to examine.
    for (qint64 i = std::max<qint64>(0, ndx - fresh); i < ndx; ++i) {
        const quint8 bbk = bbf.br[i] & m_masque;
        if (m_lesFF > 0) {
            if (bbk == m_masque) {
                if (++m_kff >= m_lesFF) funct |= tarvelnotif::AllPunched;
            } else {
                m_kff = 0;
            }
        }
        if (m_lesNul > 0) {
            if (bbk == 0) {
                if (++m_knl >= m_lesNul) funct |= tarvelnotif::Blank;
            } else {
                m_knl = 0;
            }
        }
        if (!m_binair) {
            for (int j = 0; j < kStopCodes && m_krStop.br[j] != 0; ++j) {
                if (bbk == m_krStop.br[j]) {
                    funct |= tarvelnotif::StopCode;
                    break;
                }
            }
        }
    }
    if (stop.load()) funct |= tarvelnotif::StopRequest;

    if (funct == 0) {
        while (m_kkr >= kBatchFrames)
            handOnFront(0, kBatchFrames);
        return true;
    }
    // The reading ends: everything still buffered goes on, the last batch carrying the reasons.
    while (m_kkr > kBatchFrames)
        handOnFront(0, kBatchFrames);
    handOnFront(funct, m_kkr);
    return false;
}

void tarvelqe1::endOnDeviceError() {
    while (m_kkr > kBatchFrames)
        handOnFront(0, kBatchFrames);
    handOnFront(tarvelnotif::DeviceError, m_kkr);
}

void tarvelqe1::handOnFront(qint64 fonct, qint64 count) {
    count = std::clamp<qint64>(count, 0, std::min<qint64>(kBatchFrames, m_kkr));
    // A stalled main thread holds the hand-offs back; the reading waits for them rather than piling them
    // up (the board keeps the frames it reads meanwhile).
    m_order->waitBelow(HandOffOrder::kMaxPending);
    std::shared_ptr<tarvelqe2> op = m_maker(fonct, m_ici.br, count);
    if (op) {
        op->setOrder(m_order, m_order->take());
        op->setQueuePriority(2);
        m_queue->addOperation(op);
    }
    const qint64 rest = m_kkr - count;
    std::memmove(m_ici.br, m_ici.br + count, size_t(rest));
    std::memset(m_ici.br + rest, 0, size_t(sizeof m_ici.br - rest));
    m_kkr = rest;
}
