/*
 * Shows a tool's text result in a non-modal dialog: an optional wrapped explanation above, a
 * read-only fixed-pitch text area that takes the extra height, and a Close button. showResult
 * makes one that deletes itself when closed.
 */
#include "result_window.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvgui {

// Lines start unwrapped; setWrapped switches this. The explanation is kept for explanation() even
// though the label only appears when it is non-empty.
ResultWindow::ResultWindow(const QString& title, const QString& explanation, const QString& text,
                           QWidget* parent)
    : QDialog(parent), m_explanation(explanation) {
    setWindowTitle(title);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlainText(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    if (!explanation.isEmpty()) {
        auto* label = new QLabel(explanation, this);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    layout->addWidget(m_text, 1);
    layout->addWidget(buttons);
    // Initial size is 760 by 420 pixels, before any placement.
    resize(760, 420);
}

void ResultWindow::setWrapped(bool on) {
    m_text->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

bool ResultWindow::wrapped() const {
    // Any wrap mode other than NoWrap counts as wrapped.
    return m_text->lineWrapMode() != QPlainTextEdit::NoWrap;
}

QString ResultWindow::text() const {
    return m_text->toPlainText();
}

ResultWindow* showResult(QWidget* parent, const QString& title, const QString& text,
                         const QString& explanation) {
    // Because of WA_DeleteOnClose, the returned pointer must not be used after the window is
    // closed. show() returns at once, and raise() brings the window above its siblings.
    auto* w = new ResultWindow(title, explanation, text, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    w->raise();
    return w;
}

} // namespace tvgui
