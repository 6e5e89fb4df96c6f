/*
 * A single-shot timer and a clock since the last write decide whether a request writes now or
 * waits out the period; every write goes through writeNow, which restarts that clock.
 */
#include "display_throttle.h"

namespace tvgui {

DisplayThrottle::DisplayThrottle(std::function<bool()> hasPending, std::function<void()> write)
    : m_hasPending(std::move(hasPending)), m_write(std::move(write)) {
    m_timer.setSingleShot(true);
    m_timer.callOnTimeout([this] { writeNow(); });
}

void DisplayThrottle::request() {
    if (!m_hasPending()) return;
    if (m_live && m_written.isValid() && m_written.elapsed() < kPeriodMs) {
        // Started only if not already running, so a burst within one period ends in one write: 15
        // ms after a write, it waits 25 ms.
        if (!m_timer.isActive()) m_timer.start(int(kPeriodMs - m_written.elapsed()));
        return;
    }
    writeNow();
}

void DisplayThrottle::setLive(bool on) {
    m_live = on;
    if (!on) writeNow();
}

void DisplayThrottle::writeNow() {
    m_timer.stop();
    if (!m_hasPending()) return;
    m_written.start();
    m_write();
}

} // namespace tvgui
