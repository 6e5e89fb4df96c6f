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
    // The frames the format check of the capture names as problems, marked on the tape once it stops
    // growing (empty: no format recognised, or it verifies).
    const QList<qint64>& marks() const { return m_marks; }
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
    qint64 m_checked = -1; // the capture's length when its format was last checked
    QList<qint64> m_marks;
};

} // namespace tarvelapp
