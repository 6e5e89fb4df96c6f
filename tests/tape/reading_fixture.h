#pragma once
// A simulated tape board on the in-process bus, an open handle in `handle`, and a recorder of the batches
// a reading hands on.
#include "notification_center.h"
#include "operation_queue.h"
#include "tarvelqe1.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace readingtest {

struct Batch {
    qint64 module = 0;
    qint64 nbre = 0;
    QByteArray donet;
};

// Records every "tarvel_notif" on the posting thread.
class BatchRecorder {
public:
    BatchRecorder() {
        m_token = tvcore::NotificationCenter::defaultCenter().addObserver(
            tarvelnotif::name, [this](const tvcore::Notification& n) { record(n); });
    }
    ~BatchRecorder() { tvcore::NotificationCenter::defaultCenter().removeObserver(m_token); }

    // Waits (up to `seconds`) for the first batch with a non-zero module.
    bool waitForEnd(int seconds = 30) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_ended; });
    }
    std::vector<Batch> batches() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_batches;
    }
    QByteArray frames() {
        QByteArray all;
        for (const Batch& b : batches())
            all += b.donet;
        return all;
    }
    qint64 lastModule() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_batches.empty() ? 0 : m_batches.back().module;
    }
    // Overlapping posts would mean the hand-offs were not taking turns.
    int maxOverlap() const { return m_maxOverlap; }

private:
    void record(const tvcore::Notification& n) {
        const int now = ++m_inside;
        if (now > m_maxOverlap) m_maxOverlap = now;
        Batch b;
        b.module = n.userInfo.value(tarvelnotif::module).toLongLong();
        b.nbre = n.userInfo.value(tarvelnotif::nbre).toLongLong();
        b.donet = n.userInfo.value(tarvelnotif::donet).toByteArray();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_batches.push_back(b);
            if (b.module != 0) m_ended = true;
        }
        --m_inside;
        m_changed.notify_all();
    }

    int m_token = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Batch> m_batches;
    bool m_ended = false;
    std::atomic<int> m_inside{0};
    std::atomic<int> m_maxOverlap{0};
};

constexpr quint16 kVendor = 0x2a2a;
constexpr quint16 kProduct = 0xf00d;

class SimulatedTape : public ::testing::Test {
protected:
    void SetUp() override {
        usbbackend::useSimulator();
        usbsim::resetBus();
        vendrID = kVendor;
        lectrID = kProduct;
        tarvel_initialize();
        stop.store(false);
        beurk.store(TARVEL_ERROR_SUCCESS);
    }
    void TearDown() override {
        if (tarvel_handle_t* h = handle.exchange(nullptr)) tarvel_close(h);
        usbsim::resetBus();
        stop.store(false);
    }

    // Plugs a board with `tape` and opens it into `handle`.
    usbsim::TapeBoard& plug(const QByteArray& tape, double fps = 0) {
        usbsim::TapeBoard& board = usbsim::plugTapeBoard(kVendor, kProduct, tape, fps);
        tarvel_handle_t* h = nullptr;
        EXPECT_EQ(tarvel_open(&h), TARVEL_ERROR_SUCCESS);
        handle.store(h);
        return board;
    }
};

} // namespace readingtest
