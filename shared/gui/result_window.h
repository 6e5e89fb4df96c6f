#pragma once
// A window that shows the text result of a tool (a comparison, a table suggestion) in the fixed-pitch font,
// read-only and selectable, with a Close button. It stays open beside the console until closed.
#include <QDialog>
#include <QString>

class QLabel;

class QPlainTextEdit;

namespace tvgui {

// No signals or slots of its own: the library has no meta-object step, so the class has no Q_OBJECT; find it
// with dynamic_cast.
class ResultWindow : public QDialog {
public:
    // explanation (may be empty) is shown above the result, wrapped to the window's width.
    ResultWindow(const QString& title, const QString& explanation, const QString& text,
                 QWidget* parent = nullptr);
    QString text() const;
    QString explanation() const { return m_explanation; }
    // Prose (a report of sentences) wraps to the window's width; tables and aligned columns do not.
    void setWrapped(bool on);
    bool wrapped() const;

private:
    QPlainTextEdit* m_text = nullptr;
    QString m_explanation;
};

// Opens a result window (deleted when closed) and answers it.
ResultWindow* showResult(QWidget* parent, const QString& title, const QString& text,
                         const QString& explanation = QString());

} // namespace tvgui
