#pragma once
// The rate a reading goes at, as its window shows it: measured over a window of time rather than since
// the start, so that it follows a tape or a deck that slows down or speeds up.
#include <QtGlobal>

namespace tvcore {

class RateMeter {
public:
    // windowMs: how long each measure lasts; perMs: the rate's unit (1000 for a count per second, 60000 per
    // minute); earlyFromMs: before the first window ends, the rate since the start is shown from this
    // time on (0 or less: the rate stays 0 until then).
    RateMeter(qint64 windowMs, double perMs, qint64 earlyFromMs = 0)
        : m_window(windowMs), m_per(perMs), m_early(earlyFromMs) {}

    // A reading starts: the clock (in ms) and the count start from 0.
    void restart() { *this = RateMeter(m_window, m_per, m_early); }
    // The count reached at nowMs: a new measure once a window has passed since the last one. Answers the
    // rate.
    double update(qint64 nowMs, qint64 count);
    // The rate since the start, as at the end of a reading. Answers it.
    double overall(qint64 nowMs, qint64 count);
    double rate() const { return m_rate; }

private:
    qint64 m_window;
    double m_per;
    qint64 m_early;
    double m_rate = 0;
    qint64 m_mark = 0;      // the clock at the start of the current window
    qint64 m_markCount = 0; // the count at the start of the current window
};

} // namespace tvcore
