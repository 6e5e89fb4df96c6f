#pragma once
// Runs a command-line companion as the separate program the user runs: arguments, standard input (bytes or
// a file), extra environment, and what it answered (its exit status, standard output as bytes, standard
// error as bytes or as text). A run that does not start or does not end in time fails the test that made
// it, so that no check downstream can pass on a program that never answered.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <type_traits>
#include <utility>

namespace testsupport {

// The status of a run that gave no exit code of its own.
inline constexpr int kNotStarted = -1;
inline constexpr int kCrashed = -2;
inline constexpr int kTimedOut = -3;

template <typename Err> struct BasicCliRun {
    int status = kNotStarted; // the exit code, or one of the values above
    QByteArray out;
    Err err;
};
using CliRun = BasicCliRun<QByteArray>;
using CliTextRun = BasicCliRun<QString>;

struct CliSpec {
    QString program;
    QList<QPair<QString, QString>> env; // added to the environment the tests run in
    QString inputFile;                  // standard input read from this file in place of the bytes given
    QString outputFile;                 // standard output written to this file (such as /dev/full)
    qint64 fileSizeLimit = -1;          // the most bytes a file may have (ulimit -f), none when negative
    int timeoutMs = 60000;
};

CliRun runCli(const CliSpec& spec, const QStringList& args, const QByteArray& input = QByteArray());

// One companion with what all of a test file's runs of it share; called with the arguments (and the bytes
// of standard input, closed once written).
template <typename Err> class BasicCli {
public:
    explicit BasicCli(const QString& program) { m_spec.program = program; }

    BasicCli withEnv(const QString& name, const QString& value) const {
        BasicCli c = *this;
        c.m_spec.env.append({name, value});
        return c;
    }
    BasicCli withTimeout(int ms) const {
        BasicCli c = *this;
        c.m_spec.timeoutMs = ms;
        return c;
    }
    // An empty path keeps standard input as the bytes given.
    BasicCli withInputFile(const QString& path) const {
        BasicCli c = *this;
        c.m_spec.inputFile = path;
        return c;
    }

    BasicCli withOutputFile(const QString& path) const {
        BasicCli c = *this;
        c.m_spec.outputFile = path;
        return c;
    }
    // The run's files may not grow beyond bytes; a write past it fails (SIGXFSZ as the program leaves it).
    BasicCli withFileSizeLimit(qint64 bytes) const {
        BasicCli c = *this;
        c.m_spec.fileSizeLimit = bytes;
        return c;
    }

    BasicCliRun<Err> operator()(const QStringList& args, const QByteArray& input = QByteArray()) const {
        CliRun r = runCli(m_spec, args, input);
        if constexpr (std::is_same_v<Err, QString>)
            return {r.status, std::move(r.out), QString::fromUtf8(r.err)};
        else
            return r;
    }

private:
    CliSpec m_spec;
};
using Cli = BasicCli<QByteArray>;
using TextCli = BasicCli<QString>;

} // namespace testsupport
