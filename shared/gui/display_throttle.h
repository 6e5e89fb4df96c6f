#pragma once
// How a console writes what a reading brings into its view. While a reading runs, batches (or cards) come
// far faster than anyone reads them: they are gathered and written at most once per display period, since
// painting the view and its scroll bar after every one cost the reading most of the main thread. Something
// gathered after a quiet period is written at once, the last things within one period.
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace tvgui {

class DisplayThrottle {
public:
    // Faster than the eye follows, slow enough that painting stays a small part of the main thread's work.
    static constexpr qint64 kPeriodMs = 40;

    // hasPending: whether anything is gathered for the view; write: writes it into the view.
    DisplayThrottle(std::function<bool()> hasPending, std::function<void()> write);

    // Something was gathered: written now, or at the end of the period when a reading runs and the view
    // was written less than a period ago.
    void request();
    // A reading starts (on) or ends (off: what is still gathered is written now).
    void setLive(bool on);
    // Writes what is gathered now.
    void writeNow();
    // What was gathered is gone: no write is due.
    void cancel() { m_timer.stop(); }

private:
    std::function<bool()> m_hasPending;
    std::function<void()> m_write;
    bool m_live = false;
    QTimer m_timer;
    QElapsedTimer m_written; // since the last write into the view
};

} // namespace tvgui
