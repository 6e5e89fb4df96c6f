#include "TapePanel.h"

#include "Console.h"
#include "tape_format.h"
#include "tape_picture.h"

#include <QPaintEvent>
#include <QPainter>

#include <utility>

namespace tarvelapp {

namespace {
constexpr int kRefreshMs = 100;
constexpr double kScale = 1.6; // pixels per hundredth of an inch
} // namespace

TapePanel::TapePanel(tape::Console& console, QWidget* parent) : QWidget(parent), m_console(console) {
    setObjectName(QStringLiteral("o_bande"));
    setMinimumWidth(int(tape::tapePictureSize(8, 0).width() * kScale) + 4);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &TapePanel::poll);
    m_timer.start();
}

QSize TapePanel::sizeHint() const {
    return {minimumWidth(), 400};
}

void TapePanel::poll() {
    const QByteArray& frames = m_console.core().brut();
    const qint64 n = frames.size();
    if (n != m_seen) {
        m_seen = n;
        if (isVisible()) update();
        return;
    }
    // The capture has stopped growing (a reading ended, a file was opened): its format check, once. The
    // console's hexadecimal view marks the same frames, whether the panel is shown or not.
    if (n == m_checked) return;
    m_checked = n;
    const QList<qint64> before = std::exchange(m_marks, {});
    const tape::FormatReport r = tape::checkFormat(frames, QStringLiteral("auto"));
    for (const tape::FormatProblem& p : r.problems)
        if (m_marks.isEmpty() || m_marks.last() < p.frame) m_marks << p.frame;
    if (m_marks != before || !m_marks.isEmpty()) m_console.markFrames(m_marks);
    if (isVisible()) update();
}

void TapePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const tape::ConsoleCore& core = m_console.core();
    const QByteArray& frames = core.brut();
    const int channels = tape::tapeChannels(core.table());
    // As many frames as the height holds, the newest at the bottom.
    const double unitHeight =
        tape::tapePictureSize(channels, 1).height() - tape::tapePictureSize(channels, 0).height();
    const qint64 fits = std::max<qint64>(
        1, qint64((height() / kScale - tape::tapePictureSize(channels, 0).height()) / unitHeight));
    m_count = std::min<qint64>(fits, frames.size());
    m_first = frames.size() - m_count;
    tape::TapeStrip strip;
    strip.frames = frames.mid(m_first, m_count);
    // The shift in force depends on the frames before; a few hundred back are enough to find it.
    const qint64 context = std::min<qint64>(m_first, 512);
    strip.labels =
        tape::frameLabels(core.table(), frames.mid(m_first - context, m_count + context)).mid(context);
    strip.firstOffset = m_first;
    if (m_checked == frames.size()) strip.marks = m_marks;
    strip.channels = channels;
    p.scale(kScale, kScale);
    tape::drawTape(p, strip);
}

} // namespace tarvelapp
