/*
 * Runs a companion to its end and answers its exit status and both outputs; a run that does not
 * start or outlasts the time-out adds a test failure and answers a status with no exit code of its
 * own.
 */
#include "cli_run.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

CliRun runCli(const CliSpec& spec, const QStringList& args, const QByteArray& input) {
    QProcess p;
    // Copies the environment only when there is something to add; otherwise the child inherits
    // this process's.
    if (!spec.env.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : spec.env)
            env.insert(name, value);
        p.setProcessEnvironment(env);
    }
    if (!spec.inputFile.isEmpty()) p.setStandardInputFile(spec.inputFile);
    if (!spec.outputFile.isEmpty()) p.setStandardOutputFile(spec.outputFile);
    if (spec.fileSizeLimit >= 0) {
        const rlim_t limit = rlim_t(spec.fileSizeLimit);
        // Runs in the child before exec, so the limit binds the program alone and not the test
        // process.
        p.setChildProcessModifier([limit] {
            const struct rlimit r { limit, limit };
            ::setrlimit(RLIMIT_FSIZE, &r);
            // As a shell leaves it, whatever this test process does with it: the program must cope.
            ::signal(SIGXFSZ, SIG_DFL);
        });
    }
    p.start(spec.program, args);
    if (!p.waitForStarted()) {
        ADD_FAILURE() << spec.program.toStdString() << " did not start: " << p.errorString().toStdString();
        return {};
    }
    if (spec.inputFile.isEmpty()) {
        // Written and then closed, so a program that reads to the end sees end of file.
        p.write(input);
        p.closeWriteChannel();
    }
    if (!p.waitForFinished(spec.timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << spec.program.toStdString() << ' ' << args.join(QLatin1Char(' ')).toStdString()
                      << ": did not finish within " << spec.timeoutMs << " ms";
        return {kTimedOut, {}, "did not finish"};
    }
    // A crash answers kCrashed, since its exit code carries no meaning.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : kCrashed, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace testsupport
