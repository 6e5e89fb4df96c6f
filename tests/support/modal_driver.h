#pragma once
// Drives the real dialogs as a user would. They block in exec(), so the test's hands run from their own
// event loop: a timer of the test's looks for the window that is modal now. The file dialog is driven
// through its public interface only, never through the names of the widgets inside it.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QFileDialog;

namespace testsupport {

// Runs fn on the modal window once it is up: the first one only (Once), or each one shown while this lives
// (Each; fn must close it, or it is handed over again when shown again). Once gives up after limitMs with
// nothing shown; Each keeps looking as long as it lives.
class WhenModal {
public:
    enum Times { Once, Each };
    explicit WhenModal(std::function<void(QWidget*)> fn, Times times = Once, int limitMs = 5000);
    // How many modal windows fn was given.
    int seen() const { return m_seen; }

private:
    QTimer m_timer;
    QPointer<QWidget> m_last;
    int m_seen = 0;
    int m_ticks = 0;
};

// The user picks filter `index` in the file dialog's filter box: the dialog shows it, and says so as it
// does for a user's pick.
void pickFilter(QFileDialog* dialog, int index);
// The user types name into the name field (a bare name: into the folder the dialog shows).
void typeName(QFileDialog* dialog, const QString& name);
// The user presses Save (or Open); the dialog stays open when it refuses what is in its field.
void pressAccept(QFileDialog* dialog);
// The name in the dialog's name field as the dialog itself reads it, relative to the folder it shows; empty
// when the field is.
QString nameInField(QFileDialog* dialog);

} // namespace testsupport
