#pragma once
// Waits until a child process has its own handler for a signal in place (Linux: the "SigCgt" mask of
// /proc/PID/status). A test that interrupts a command-line companion must not send the signal before then:
// the default action would end the process. How long a start-up takes depends on the build (a sanitizer
// build starts several times slower) and on the machine's load, never on the program, so a fixed wait
// cannot tell.
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace testsupport {

inline bool catchesSignal(qint64 pid, int sig) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:")) continue;
        bool ok = false;
        const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && ((mask >> (sig - 1)) & 1u) != 0;
    }
    return false;
}

inline bool waitUntilCatching(qint64 pid, int sig, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (catchesSignal(pid, sig)) return true;
        QThread::msleep(5);
    }
    return catchesSignal(pid, sig);
}

} // namespace testsupport
