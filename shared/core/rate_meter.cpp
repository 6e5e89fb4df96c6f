#include "rate_meter.h"

namespace tvcore {

double RateMeter::update(qint64 nowMs, qint64 count) {
    if (nowMs - m_mark >= m_window) {
        m_rate = double(count - m_markCount) * m_per / double(nowMs - m_mark);
        m_mark = nowMs;
        m_markCount = count;
    } else if (m_early > 0 && m_mark == 0 && nowMs >= m_early) {
        // The first window of a reading: the rate since its start.
        m_rate = double(count) * m_per / double(nowMs);
    }
    return m_rate;
}

double RateMeter::overall(qint64 nowMs, qint64 count) {
    m_rate = nowMs > 0 ? double(count) * m_per / double(nowMs) : 0.0;
    return m_rate;
}

} // namespace tvcore
