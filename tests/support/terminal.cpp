/*
 * Gives a child a pseudo-terminal and keeps everything it writes: drain reads the non-blocking
 * master side into m_seen, which only grows, so text and waitFor both judge all the output so far,
 * and lastProgressCount reads counts from that text.
 */
#include "terminal.h"

#include <QElapsedTimer>
#include <QList>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace testsupport {

Terminal::Terminal() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) return;
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) return;
    m_path = QString::fromLocal8Bit(name);
    m_follower = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

Terminal::~Terminal() {
    if (m_follower >= 0) ::close(m_follower);
    if (m_master >= 0) ::close(m_master);
}

void Terminal::drain() {
    if (m_master < 0) return;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        // Zero or an error ends the drain; with the master non-blocking, an empty terminal answers
        // an error at once instead of waiting.
        if (n <= 0) return;
        m_seen.append(buf, n);
    }
}

QByteArray Terminal::text() {
    drain();
    return m_seen;
}

bool Terminal::waitFor(const std::function<bool(const QByteArray&)>& cond, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        drain();
        if (cond(m_seen)) return true;
        const qint64 left = limitMs - clock.elapsed();
        if (left <= 0 || m_master < 0) return false;
        // Sleeps at most 100 ms, or until output arrives, before it drains and checks again.
        pollfd p{m_master, POLLIN, 0};
        ::poll(&p, 1, int(qMin<qint64>(left, 100)));
    }
}

qint64 lastProgressCount(const QByteArray& written) {
    qint64 most = -1;
    // Each progress line is rewritten after a carriage return: "\r12 lines, ...\r40 lines, ..."
    // splits into "", "12 lines, ..." and "40 lines, ...", and the first has no space, so the
    // answer is 40.
    const QList<QByteArray> lines = written.split('\r');
    for (const QByteArray& line : lines) {
        const qsizetype space = line.indexOf(' ');
        if (space <= 0) continue;
        bool ok = false;
        const qint64 n = line.left(space).toLongLong(&ok);
        if (ok) most = qMax(most, n);
    }
    return most;
}

} // namespace testsupport
