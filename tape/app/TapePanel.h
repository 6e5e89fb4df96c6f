#pragma once
// The tape panel of the main window: the last frames of the capture drawn as tape (the same drawing as
// tarvel-cli render), newest at the bottom, scrolling with the reading at a display rate.
#include <QTimer>
#include <QWidget>

namespace tape {
class Console;
}

namespace tarvelapp {

class TapePanel : public QWidget {
    Q_OBJECT
public:
    explicit TapePanel(tape::Console& console, QWidget* parent = nullptr);

    // Offset of the first frame drawn, and how many frames are drawn (for tests).
    qint64 firstShown() const { return m_first; }
    qint64 countShown() const { return m_count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void poll();

    tape::Console& m_console;
    QTimer m_timer;
    qint64 m_seen = -1;
    qint64 m_first = 0;
    qint64 m_count = 0;
};

} // namespace tarvelapp
