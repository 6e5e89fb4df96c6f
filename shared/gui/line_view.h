#pragma once
// A read-only view of long text: a capture of a million frames, a deck of 100,000 cards. The text is kept
// as one string with an index of its line starts, and only the lines on the screen are laid out, at each
// paint; so showing, replacing or appending text costs time in proportion to the text handed over, never
// to a layout of the whole document. Runs of the text carry a style (an index into the view's formats:
// colour, underline, italic). The operator selects any range with the mouse or the keyboard and copies it.
#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <QTextCharFormat>

#include <utility>
#include <vector>

namespace tvgui {

class LineView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LineView(QWidget* parent = nullptr);

    // Formats by style number; style 0 is the plain text. Colours, underline and italic are used; the
    // font is the view's own.
    void setFormats(const QList<QTextCharFormat>& formats);
    const QList<QTextCharFormat>& formats() const { return m_formats; }

    // The whole text, its lines separated by '\n'. Sharing the caller's string costs nothing until
    // either side changes it.
    void setPlainText(const QString& text);
    // More text at the end, in one style.
    void append(const QString& text, int style = 0);
    void clear();
    const QString& toPlainText() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()); }
    QString lineText(qsizetype line) const;
    // Where the line begins in the text (the end of the text past the last line).
    qsizetype lineStart(qsizetype line) const;
    // The style of the character at position pos (0 past the end).
    int styleAt(qsizetype pos) const;

    // Marked ranges of the text (first position, length), drawn on a background of their own whatever
    // their style: what a check of the medium names as wrong. Replacing the text takes them away.
    void setMarks(std::vector<std::pair<qsizetype, qsizetype>> marks);
    const std::vector<std::pair<qsizetype, qsizetype>>& marks() const { return m_marks; }

    // Shows the last lines (and the start of them).
    void scrollToEnd();
    // Lines shown at the top, and how many fit.
    qsizetype firstVisibleLine() const;
    int visibleLines() const;

    // The text cursor: where the keyboard moves and selections end. The selection runs from the anchor
    // to the cursor.
    qsizetype cursorPosition() const { return m_cursor; }
    qsizetype cursorLine() const { return lineOf(m_cursor); }
    void setCursorPosition(qsizetype pos, bool keepAnchor = false);
    bool hasSelection() const { return m_anchor != m_cursor; }
    QString selectedText() const;
    void selectAll();
    void copy() const;

signals:
    void cursorPositionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    qsizetype lineOf(qsizetype pos) const;
    qsizetype lineEnd(qsizetype line) const; // position of its '\n' (or of the end of the text)
    qsizetype positionAt(const QPoint& viewportPoint) const;
    void indexLines(qsizetype from);
    void updateScrollBars();
    void ensureCursorVisible();
    int lineHeight() const;
    qreal charWidth() const;

    QString m_text;
    std::vector<qsizetype> m_lineStarts{0};
    qsizetype m_longestLine = 0;                       // in characters
    std::vector<std::pair<qsizetype, int>> m_styles{}; // (first position, style), by position
    QList<QTextCharFormat> m_formats;
    std::vector<std::pair<qsizetype, qsizetype>> m_marks; // by position
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    bool m_dragging = false;
};

} // namespace tvgui
