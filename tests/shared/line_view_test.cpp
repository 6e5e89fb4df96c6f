// The view of long text: lines and styles as handed over, selection and copy of any range by keyboard and
// mouse, following the end, and a whole text shown without being copied.
#include "line_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using tvgui::LineView;

void key(LineView& view, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    // Only a press is sent, and it is handled before sendEvent returns.
    QCoreApplication::sendEvent(&view, &press);
}

void mouse(LineView& view, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    // The button that acts is always the left one; held gives the buttons down after the event, so
    // a release passes NoButton.
    QMouseEvent e(type, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                  Qt::NoModifier);
    // Mouse events go to the viewport, not to the view itself.
    QCoreApplication::sendEvent(view.viewport(), &e);
}

// Three lines in three runs: plain, style 2 across a line end, plain again.
void fill(LineView& view) {
    view.append(QStringLiteral("ab"));
    view.append(QStringLiteral("cd\nef"), 2);
    view.append(QStringLiteral("\nghi"));
}

TEST(LineView, KeepsLinesAndStylesAsHandedOver) {
    LineView view;
    fill(view);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("abcd\nef\nghi"));
    ASSERT_EQ(view.lineCount(), 3);
    EXPECT_EQ(view.lineText(0), QStringLiteral("abcd"));
    EXPECT_EQ(view.lineText(1), QStringLiteral("ef"));
    EXPECT_EQ(view.lineText(2), QStringLiteral("ghi"));
    EXPECT_EQ(view.lineStart(2), 8);
    // Positions 2 to 6 ("cd", the line end, "ef") have style 2; the line end at 7 and "ghi" at 8
    // to 10 are plain again.
    const int expected[] = {0, 0, 2, 2, 2, 2, 2, 0, 0, 0, 0};
    for (int pos = 0; pos < 11; ++pos)
        EXPECT_EQ(view.styleAt(pos), expected[pos]) << "position " << pos;

    view.setPlainText(QStringLiteral("x\n"));
    EXPECT_EQ(view.lineCount(), 2) << "a final line end opens an empty last line";
    EXPECT_EQ(view.styleAt(0), 0) << "a new text has no styles of the old one";
    view.clear();
    EXPECT_TRUE(view.isEmpty());
    // A cleared view still has one line, which is empty.
    EXPECT_EQ(view.lineCount(), 1);
}

TEST(LineView, ShowsAWholeTextWithoutCopyingIt) {
    const QString big(2000000, QLatin1Char('x'));
    LineView view;
    view.setPlainText(big);
    // The view returns the same data pointer it was given, so it shares the string instead of
    // copying its two million characters.
    EXPECT_EQ(view.toPlainText().constData(), big.constData());
}

TEST(LineView, KeyboardSelectsAnyRangeAndCopiesIt) {
    LineView view;
    fill(view);
    view.setCursorPosition(1);
    key(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("bcd\ne"));
    key(view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("bcd\nef"));
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(&view, &copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bcd\nef"));

    key(view, Qt::Key_Left); // no Shift: the selection ends
    EXPECT_FALSE(view.hasSelection());
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(&view, &all);
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), view.toPlainText());
}

TEST(LineView, MouseDragSelectsAcrossLinesAndMovesTheCursor) {
    LineView view;
    view.resize(400, 200);
    view.show();
    fill(view);
    int moved = 0;
    QObject::connect(&view, &LineView::cursorPositionChanged, [&moved] { ++moved; });
    const int lh = QFontMetrics(view.font()).lineSpacing();
    mouse(view, QEvent::MouseButtonPress, QPoint(1, lh + lh / 2), Qt::LeftButton);
    EXPECT_EQ(view.cursorLine(), 1);
    EXPECT_EQ(view.cursorPosition(), 5);
    EXPECT_EQ(moved, 1);
    // x = 390 is past the end of "ghi", so the drag ends at position 11 and selects 5 to 11.
    mouse(view, QEvent::MouseMove, QPoint(390, 2 * lh + lh / 2), Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, QPoint(390, 2 * lh + lh / 2), Qt::NoButton);
    EXPECT_EQ(view.selectedText(), QStringLiteral("ef\nghi"));
}

TEST(LineView, FollowsTheEndAndPaintsStyledRuns) {
    LineView view;
    view.resize(300, 160);
    view.show();
    QTextCharFormat red;
    red.setForeground(QColor(Qt::red));
    // Format index 1 is the red one, which the append with style 1 below uses.
    view.setFormats({QTextCharFormat(), red});
    for (int i = 0; i < 1000; ++i)
        view.append(QStringLiteral("line %1\n").arg(i));
    view.scrollToEnd();
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_GE(view.firstVisibleLine() + view.visibleLines(), view.lineCount());
    view.append(QStringLiteral("RED RED RED"), 1);
    view.scrollToEnd();
    EXPECT_GE(view.firstVisibleLine() + view.visibleLines(), view.lineCount());

    const QImage shot = view.viewport()->grab().toImage();
    bool redSeen = false;
    for (int y = 0; y < shot.height() && !redSeen; ++y)
        for (int x = 0; x < shot.width() && !redSeen; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The colour limits allow for antialiased edges, which are not pure red.
            redSeen = c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_TRUE(redSeen) << "the styled run at the end is on the screen, in its colour";
}

} // namespace
