#pragma once
// One reading of paper tape, run on the controller's operation queue. The loop exchanges with the board,
// watches the frames for the end of the useful tape (a leader of all-punched or of blank rows, a stop code,
// the operator's stop request) and hands them on in batches of at most kBatchFrames frames. Each batch is
// posted as the notification "tarvel_notif" by a small operation of its own (tarvelqe2).
//
// What callers rely on: every frame the board delivers during a reading is handed on exactly once, oldest
// first, and within a fraction of a second of its arrival (a batch does not wait to be full); only frames
// whose bytes arrived are handed on, and a reply cut short ends the reading as a device error; the batches
// are posted one at a time in the order they were made, even when the queue runs several hand-offs at once;
// the first batch with a non-zero "module" is the last one of the reading.
#include "provenance.h"
#include "tarvel.h"
#include "tarvelqe2.h"

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// Shared between the controller (main thread) and the running reading.
extern std::atomic<tarvel_handle_t*> handle; // the open board, null until the first successful open
extern std::atomic<bool> stop;               // stop request, read by the reading once per cycle
extern std::atomic<int> beurk;               // last device outcome (a tarvel_error_t value)

class tarvelqe1 : public tvcore::Operation {
public:
    // What makes the hand-offs; a reading cannot be made without one.
    using HandOffMaker = std::shared_ptr<tarvelqe2> (*)(qint64 fonct, const quint8* crc, qint64 nbr);

    // The most stop codes a reading watches for: two for each of the ten stop sequences of a code table
    // (tape::kStopCodeCount, which the reading cannot see).
    static constexpr int kStopCodes = 20;

    // Karet: the zero-terminated stop list (at most its first kStopCodes codes are kept); ff, nul: leader
    // lengths, 0 or less for none; sns: direction sent to the board; binr: binary mode (a whole batch per
    // exchange, no stop codes); masq: its low 8 bits are the channels every test looks at. Answers null when
    // cc is null or qq is null.
    static std::shared_ptr<tarvelqe1> initialise(const quint8* Karet, qint64 ff, qint64 nul, qint64 sns,
                                                 bool binr, quint64 masq, HandOffMaker cc,
                                                 tvcore::OperationQueue* qq);

    void main() override;

    // Replaces the board exchange (send_recv_cmd_or_reopen on `handle`) by a stand-in that fills the reply
    // in the buffer and sets *received to the reply bytes that arrived: for tests that need reply patterns
    // a simulated tape cannot make. Before main() only.
    using Exchange = std::function<tarvel_error_t(tarvel_cmd_t cmd, int* received)>;
    void setExchange(Exchange fn) { m_exchange = std::move(fn); }

    // For tests and the command-line reader.
    const quint8* krStop() const { return m_krStop.br; }
    qint64 lesFF() const { return m_lesFF; }
    qint64 lesNul() const { return m_lesNul; }
    quint8 masque() const { return m_masque; }
    qint64 leSens() const { return m_leSens; }
    bool binair() const { return m_binair; }
    // Frames taken from the board so far (any thread).
    qint64 framesReceived() const { return m_received.load(std::memory_order_relaxed); }
    // Exchanges made so far (any thread).
    qint64 exchanges() const { return m_exchanges.load(std::memory_order_relaxed); }
    // Hand-offs made and not yet ended, and whether the reading waits for them to drain (any thread).
    int handOffsPending() const { return m_order->pending(); }
    bool heldBack() const { return m_order->heldBack(); }
    // Every exchange that failed so far, at the number (from 1) of the frame the reading was waiting for:
    // retried and recovered ones, and the one that ended the reading (any thread).
    QList<tvcore::Provenance::Fault> faults() const;
    // What a fault kind of the device library is called in records and messages.
    static QString faultName(int tarvelFault);

private:
    tarvelqe1() = default;
    // Examines the frames that arrived in this cycle (the last `fresh` of the `ndx` in bbf, the reading's
    // own buffer), hands on every complete batch and, when the reading ends, everything left; answers
    // whether the reading goes on.
    bool lirePlus(car16& bbf, qint64 ndx, qint64 fresh);
    // Hands on the first `count` frames of ici (count <= kBatchFrames) and moves the rest to its front.
    void handOnFront(qint64 fonct, qint64 count);
    // Hands on everything still buffered, the last batch marking the device error.
    void endOnDeviceError();
    void noteFault(const QString& what, bool recovered);

    car16 m_krStop{};
    qint64 m_lesFF = 0;
    qint64 m_lesNul = 0;
    quint8 m_masque = 0xFF;
    qint64 m_leSens = 0;
    bool m_binair = false;
    qint64 m_kff = 0;
    qint64 m_knl = 0;
    qint64 m_kkr = 0;
    car16 m_ici{};
    std::chrono::steady_clock::time_point m_oldest{}; // when the oldest frame in ici arrived
    tvcore::OperationQueue* m_queue = nullptr;
    HandOffMaker m_maker = nullptr;
    std::shared_ptr<HandOffOrder> m_order;
    Exchange m_exchange;
    std::atomic<qint64> m_received{0};
    std::atomic<qint64> m_exchanges{0};
    mutable std::mutex m_faultsMutex;
    QList<tvcore::Provenance::Fault> m_faults;
};
