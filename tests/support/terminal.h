#pragma once
// A pseudo-terminal to give a child process as its standard error. The companions show their progress line
// only on a terminal, and that line is how a test sees a reading under way: the output itself comes only
// at the end. Everything the child writes is kept, so its last words can be checked as well.
#include <QByteArray>
#include <QString>

#include <functional>

namespace testsupport {

class Terminal {
public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool isOpen() const { return m_master >= 0 && m_follower >= 0; }
    // The terminal's device, for QProcess::setStandardErrorFile.
    QString path() const { return m_path; }
    // Everything written to the terminal so far (its line ends come as "\r\n").
    QByteArray text();
    // Reads until cond holds on everything written so far; false when limitMs passes first.
    bool waitFor(const std::function<bool(const QByteArray&)>& cond, int limitMs = 60000);

private:
    void drain();

    int m_master = -1;
    // Held open by the test too, so that what the child wrote stays readable after it has ended.
    int m_follower = -1;
    QString m_path;
    QByteArray m_seen;
};

// The largest count of the progress lines written so far ("\rN UNIT, ..."), -1 when there is none yet.
qint64 lastProgressCount(const QByteArray& written);

} // namespace testsupport
