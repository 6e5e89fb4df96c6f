/*
 * Keeps the text as one string with three sorted side tables (line starts, style runs, marks), all
 * searched by binary search. Appending extends the tables from the old end only, while replacing
 * the text resets them. Vertical scrolling is counted in lines and horizontal scrolling in pixels.
 * paintEvent lays out only the rows that fit, building each row's format ranges from the styles,
 * the marks and the selection. Mouse and key handlers all move the cursor through
 * setCursorPosition.
 */
#include "line_view.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <climits>

namespace tvgui {

namespace {

// Blank pixels left of the text, counted on both sides in the horizontal extent.
constexpr int kMargin = 4;
// Wide enough for the longest line any caller shows; a line is laid out on one row, never wrapped.
constexpr qreal kUnwrapped = 1e7;

} // namespace

LineView::LineView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // Sets the scroll ranges for the empty text before any text or resize arrives.
    updateScrollBars();
}

void LineView::setFormats(const QList<QTextCharFormat>& formats) {
    m_formats = formats;
    viewport()->update();
}

void LineView::setPlainText(const QString& text) {
    m_text = text;
    m_lineStarts.assign(1, 0);
    m_longestLine = 0;
    m_styles.clear();
    m_marks.clear();
    indexLines(0);
    // The signal goes out only when the cursor really leaves its place, not on every replacement
    // of the text.
    const bool moved = m_cursor != 0;
    m_anchor = m_cursor = 0;
    updateScrollBars();
    viewport()->update();
    if (moved) emit cursorPositionChanged();
}

void LineView::append(const QString& text, int style) {
    if (text.isEmpty()) return;
    // Runs are recorded only where the style changes, and text before the first run is style 0.
    // Appending "ab" in style 0 and then "cd" in style 2 adds just the run (2, 2).
    const int current = m_styles.empty() ? 0 : m_styles.back().second;
    if (style != current) m_styles.emplace_back(m_text.size(), style);
    const qsizetype from = m_text.size();
    m_text.append(text);
    indexLines(from);
    updateScrollBars();
    viewport()->update();
}

void LineView::setMarks(std::vector<std::pair<qsizetype, qsizetype>> marks) {
    std::sort(marks.begin(), marks.end());
    m_marks = std::move(marks);
    viewport()->update();
}

void LineView::clear() {
    setPlainText(QString());
}

// Scans from the given position but measures from the last known line start, so text appended to
// an unterminated last line lengthens that line. For ab, newline, cde the starts are {0, 3} and
// the longest line is 3.
void LineView::indexLines(qsizetype from) {
    const char16_t* d = reinterpret_cast<const char16_t*>(m_text.constData());
    const qsizetype n = m_text.size();
    qsizetype start = m_lineStarts.back();
    for (const char16_t* p = std::find(d + from, d + n, u'\n'); p != d + n;
         p = std::find(p + 1, d + n, u'\n')) {
        const qsizetype at = p - d;
        m_longestLine = std::max(m_longestLine, at - start);
        start = at + 1;
        m_lineStarts.push_back(start);
    }
    m_longestLine = std::max(m_longestLine, n - start);
}

QString LineView::lineText(qsizetype line) const {
    if (line < 0 || line >= lineCount()) return QString();
    const qsizetype start = m_lineStarts[size_t(line)];
    return m_text.mid(start, lineEnd(line) - start);
}

qsizetype LineView::lineStart(qsizetype line) const {
    if (line < 0) return 0;
    return line < lineCount() ? m_lineStarts[size_t(line)] : m_text.size();
}

qsizetype LineView::lineEnd(qsizetype line) const {
    // The next line's start minus one is this line's newline; the last line ends at the end of the
    // text.
    return line + 1 < lineCount() ? m_lineStarts[size_t(line + 1)] - 1 : m_text.size();
}

qsizetype LineView::lineOf(qsizetype pos) const {
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), pos);
    return qsizetype(it - m_lineStarts.begin()) - 1;
}

int LineView::styleAt(qsizetype pos) const {
    if (pos < 0 || pos >= m_text.size()) return 0;
    // The run in force is the last one starting at or before pos; before the first run the style
    // is 0.
    const auto it =
        std::upper_bound(m_styles.begin(), m_styles.end(), pos,
                         [](qsizetype p, const std::pair<qsizetype, int>& s) { return p < s.first; });
    return it == m_styles.begin() ? 0 : std::prev(it)->second;
}

int LineView::lineHeight() const {
    return qMax(1, QFontMetrics(font()).lineSpacing());
}

qreal LineView::charWidth() const {
    // The width of 'M' stands for every character's width, which is exact only in a fixed-pitch
    // font; the horizontal extent and cursor columns rely on it.
    return QFontMetricsF(font()).horizontalAdvance(QLatin1Char('M'));
}

int LineView::visibleLines() const {
    return qMax(1, viewport()->height() / lineHeight());
}

qsizetype LineView::firstVisibleLine() const {
    return verticalScrollBar()->value();
}

void LineView::updateScrollBars() {
    const int shown = visibleLines();
    QScrollBar* v = verticalScrollBar();
    // The vertical value is the first visible line, so the maximum leaves the last page full: 100
    // lines with 30 shown give 0 to 70.
    v->setRange(0, int(std::clamp<qsizetype>(lineCount() - shown, 0, INT_MAX)));
    v->setPageStep(shown);
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    const qreal cw = charWidth();
    // One character more than the longest line leaves room for the cursor after it. For 80
    // characters 8 pixels wide in a 600-pixel viewport, 81 * 8 + 8 = 656, so the range is 0 to 56.
    const qreal content = qreal(m_longestLine + 1) * cw + 2 * kMargin;
    // The pixel extent is capped at INT_MAX / 2 before conversion, so a very long line cannot
    // overflow int.
    h->setRange(0, qMax(0, int(std::min<qreal>(content, INT_MAX / 2)) - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setSingleStep(qMax(1, qRound(cw)));
}

void LineView::scrollToEnd() {
    updateScrollBars();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LineView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateScrollBars();
        viewport()->update();
    }
}

void LineView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Text));
    const int lh = lineHeight();
    const qsizetype first = firstVisibleLine();
    const qreal x0 = kMargin - horizontalScrollBar()->value();
    const qsizetype selStart = std::min(m_anchor, m_cursor);
    const qsizetype selEnd = std::max(m_anchor, m_cursor);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    QTextCharFormat marked;
    marked.setBackground(QColor(255, 200, 120)); // amber: seen at once on a light or a dark base
    marked.setForeground(QColor(Qt::black));
    const int rows = viewport()->height() / lh + 1;
    for (int row = 0; row < rows; ++row) {
        const qsizetype line = first + row;
        if (line >= lineCount()) break;
        const qsizetype start = m_lineStarts[size_t(line)];
        const qsizetype end = lineEnd(line);
        QTextLayout layout(m_text.mid(start, end - start), font(), viewport());
        QList<QTextLayout::FormatRange> ranges;
        // The style runs that meet this line.
        auto run =
            std::upper_bound(m_styles.begin(), m_styles.end(), start,
                             [](qsizetype q, const std::pair<qsizetype, int>& s) { return q < s.first; });
        // The run before the first one that starts after the line's start gives the style in force
        // at that start.
        int style = run == m_styles.begin() ? 0 : std::prev(run)->second;
        qsizetype from = start;
        // Each pass colours from..to in the current style up to the next run's start, then steps
        // to that run; style 0, or a style with no format, stays plain. On a line spanning 10 to
        // 20 with runs (5, 2) and (15, 0), characters 10 to 15 get format 2.
        while (from < end) {
            const qsizetype to = run == m_styles.end() ? end : std::min(end, run->first);
            if (style > 0 && style < m_formats.size() && to > from)
                ranges.append({int(from - start), int(to - from), m_formats[style]});
            if (run == m_styles.end()) break;
            from = std::max(from, run->first);
            style = run->second;
            ++run;
        }
        // The marks that meet this line, over the styles and under the selection.
        // Marks do not overlap: of those before the line's start, only the last can reach into it.
        auto m = std::lower_bound(m_marks.begin(), m_marks.end(), std::pair<qsizetype, qsizetype>(start, 0));
        if (m != m_marks.begin() && std::prev(m)->first + std::prev(m)->second > start) m = std::prev(m);
        for (; m != m_marks.end() && m->first < end; ++m) {
            const qsizetype a = std::max(m->first, start);
            const qsizetype b = std::min(m->first + m->second, end);
            if (b > a) ranges.append({int(a - start), int(b - a), marked});
        }
        // The selection and the line overlap when the selection starts at or before the line's end
        // and ends after its start.
        if (selStart < selEnd && selStart <= end && selEnd > start) {
            const qsizetype a = std::max(selStart, start);
            const qsizetype b = std::min(selEnd, end);
            if (b > a) ranges.append({int(a - start), int(b - a), selected});
        }
        layout.setFormats(ranges);
        layout.beginLayout();
        QTextLine tl = layout.createLine();
        // One unwrapped row per text line, so a long line runs off to the right, where the
        // horizontal scroll bar reaches it.
        if (tl.isValid()) tl.setLineWidth(kUnwrapped);
        layout.endLayout();
        const qreal y = qreal(row) * lh;
        layout.draw(&p, QPointF(x0, y));
        // A selection that goes on past this line's end shows it, as text editors do.
        if (selStart <= end && selEnd > end && tl.isValid())
            p.fillRect(QRectF(x0 + tl.naturalTextWidth(), y, charWidth(), lh), selected.background());
    }
}

qsizetype LineView::positionAt(const QPoint& point) const {
    if (lineCount() == 0) return 0;
    // A point above the viewport maps to the line before the first visible one, so dragging upward
    // reaches it; the line is then clamped to the text.
    const qsizetype row = point.y() < 0 ? -1 : point.y() / lineHeight();
    const qsizetype line = std::clamp<qsizetype>(firstVisibleLine() + row, 0, lineCount() - 1);
    const qsizetype start = m_lineStarts[size_t(line)];
    QTextLayout layout(m_text.mid(start, lineEnd(line) - start), font(), viewport());
    layout.beginLayout();
    QTextLine tl = layout.createLine();
    if (tl.isValid()) tl.setLineWidth(kUnwrapped);
    layout.endLayout();
    // Back into the layout's coordinates: the margin and the horizontal scroll are removed, and
    // xToCursor gives the column nearest that x.
    const qreal x = point.x() - (kMargin - horizontalScrollBar()->value());
    const int column = tl.isValid() ? tl.xToCursor(x) : 0;
    return start + column;
}

void LineView::setCursorPosition(qsizetype pos, bool keepAnchor) {
    // Out-of-range positions, such as the one left of 0 that the Left key produces, are clamped to
    // the text.
    pos = std::clamp<qsizetype>(pos, 0, m_text.size());
    const bool moved = pos != m_cursor;
    // A repaint is needed when either end of the selection moves, the signal only when the cursor
    // does.
    const bool changed = moved || (!keepAnchor && m_anchor != pos);
    m_cursor = pos;
    if (!keepAnchor) m_anchor = pos;
    if (changed) viewport()->update();
    if (moved) emit cursorPositionChanged();
}

QString LineView::selectedText() const {
    const qsizetype a = std::min(m_anchor, m_cursor);
    return m_text.mid(a, std::max(m_anchor, m_cursor) - a);
}

void LineView::selectAll() {
    m_anchor = 0;
    setCursorPosition(m_text.size(), true);
    // Repainted even when setCursorPosition saw no change, as when the cursor already sat at the
    // end and only the anchor moved to 0.
    viewport()->update();
}

void LineView::copy() const {
    if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

void LineView::ensureCursorVisible() {
    const qsizetype line = cursorLine();
    QScrollBar* v = verticalScrollBar();
    // Scrolls the least distance that brings the cursor's line into view: to the top when it is
    // above, to the bottom row when it is below.
    if (line < v->value())
        v->setValue(int(line));
    else if (line >= v->value() + visibleLines())
        v->setValue(int(line - visibleLines() + 1));
    const qreal x = qreal(m_cursor - m_lineStarts[size_t(line)]) * charWidth();
    QScrollBar* h = horizontalScrollBar();
    // Past the right edge, the scroll goes one character beyond the cursor plus the margins, so
    // the cursor does not sit on the very edge.
    if (x < h->value())
        h->setValue(int(x));
    else if (x + 2 * kMargin > h->value() + viewport()->width())
        h->setValue(int(x + 2 * kMargin - viewport()->width() + charWidth()));
}

void LineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Shift-click moves the cursor but keeps the anchor, which extends the selection.
    setCursorPosition(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    m_dragging = true;
}

void LineView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return;
    const QPoint at = event->position().toPoint();
    // Dragging past the top or bottom edge carries the selection on, a line at a time.
    QScrollBar* v = verticalScrollBar();
    if (at.y() < 0)
        v->setValue(v->value() - 1);
    else if (at.y() > viewport()->height())
        v->setValue(v->value() + 1);
    setCursorPosition(positionAt(at), true);
}

void LineView::mouseReleaseEvent(QMouseEvent* event) {
    // After any button's release, a selection is also put on the system's primary selection where
    // one exists, as on X11.
    if (event->button() == Qt::LeftButton) m_dragging = false;
    QClipboard* clipboard = QApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LineView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The word under the pointer: everything between blanks on that line.
    const qsizetype pos = positionAt(event->position().toPoint());
    const qsizetype line = lineOf(pos);
    const qsizetype lineStart = m_lineStarts[size_t(line)];
    const qsizetype end = lineEnd(line);
    qsizetype a = pos, b = pos;
    while (a > lineStart && !m_text.at(a - 1).isSpace())
        --a;
    while (b < end && !m_text.at(b).isSpace())
        ++b;
    m_anchor = a;
    setCursorPosition(b, true);
    viewport()->update();
}

void LineView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const qsizetype line = cursorLine();
    const qsizetype column = m_cursor - m_lineStarts[size_t(line)];
    // Vertical moves keep the column, cut to the target line's end: from column 10 onto a
    // 4-character line, the cursor lands after its fourth character.
    auto toLine = [&](qsizetype target) {
        target = std::clamp<qsizetype>(target, 0, lineCount() - 1);
        const qsizetype start = m_lineStarts[size_t(target)];
        return std::min(start + column, lineEnd(target));
    };
    qsizetype to = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        to = m_cursor - 1;
        break;
    case Qt::Key_Right:
        to = m_cursor + 1;
        break;
    case Qt::Key_Up:
        to = toLine(line - 1);
        break;
    case Qt::Key_Down:
        to = toLine(line + 1);
        break;
    case Qt::Key_PageUp:
        to = toLine(line - visibleLines());
        break;
    case Qt::Key_PageDown:
        to = toLine(line + visibleLines());
        break;
    case Qt::Key_Home:
        to = control ? 0 : m_lineStarts[size_t(line)];
        break;
    case Qt::Key_End:
        to = control ? m_text.size() : lineEnd(line);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    setCursorPosition(to, extend);
    ensureCursorVisible();
}

void LineView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // Qt's own words for these commands, in the operator's language when Qt's translations are there.
    QAction* copyAction = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    connect(copyAction, &QAction::triggered, this, [this] { copy(); });
    menu.addSeparator();
    QAction* all = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"));
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!m_text.isEmpty());
    connect(all, &QAction::triggered, this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}

} // namespace tvgui
