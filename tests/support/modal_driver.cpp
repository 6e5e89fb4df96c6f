#include "modal_driver.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace testsupport {

namespace {
constexpr int kTickMs = 10;
}

WhenModal::WhenModal(std::function<void(QWidget*)> fn, Times times, int limitMs) {
    m_timer.setInterval(kTickMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this, fn = std::move(fn), times, limitMs] {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr || !w->isVisible() || w == m_last) {
            if (times == Once && ++m_ticks * kTickMs > limitMs) m_timer.stop();
            return;
        }
        if (times == Once) m_timer.stop();
        m_last = w;
        ++m_seen;
        fn(w);
    });
    m_timer.start();
}

void pickFilter(QFileDialog* dialog, int index) {
    const QString filter = dialog->nameFilters().value(index);
    dialog->selectNameFilter(filter);
    emit dialog->filterSelected(filter);
}

void typeName(QFileDialog* dialog, const QString& name) {
    // The dialog leaves its name field alone while the field has the focus, as it has when the dialog
    // opens: the user's own typing must not be overwritten. The typing is ours here, so the field gives
    // the focus up first.
    if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
    dialog->selectFile(name);
}

void pressAccept(QFileDialog* dialog) {
    // Through QDialog, whose accept() is public: the dialog's own (and a subclass's) runs all the same.
    static_cast<QDialog*>(dialog)->accept();
}

QString nameInField(QFileDialog* dialog) {
    // With nothing selected in its list, the dialog answers what is typed in its field; with the field
    // empty, a save dialog answers its folder and an open dialog nothing.
    const QString path = dialog->selectedFiles().value(0);
    if (path.isEmpty()) return {};
    const QString name = QDir(dialog->directory().absolutePath()).relativeFilePath(path);
    return name == QLatin1String(".") ? QString() : name;
}

} // namespace testsupport
