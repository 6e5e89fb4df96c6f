/*
 * Turns a companion's arguments into the run of one command. dispatch first refuses an argument
 * that did not decode whole, then answers a bare call with the usage on standard error, --help and
 * --version on standard output, or hands what follows to the command whose name matches the first
 * argument. Each answer that prints on standard output, and each command run, passes through
 * finishOutput, so a buffered report that cannot be flushed makes the status ExitOutput.
 */
#include "cli_commands.h"

#include "cli_application.h"
#include "cli_support.h"
#include "licence.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tvcli {

namespace {

// The program's commands, sorted by name.
std::vector<const CliCommand*> byName(const CliProgram& program) {
    // The pointers are copied so that the program's own order is left as it is; strcmp compares
    // bytes, so upper-case names sort before lower-case ones.
    std::vector<const CliCommand*> list(program.commands.begin(), program.commands.end());
    std::sort(list.begin(), list.end(),
              [](const CliCommand* a, const CliCommand* b) { return std::strcmp(a->name, b->name) < 0; });
    return list;
}

void printUsage(const CliProgram& program, std::FILE* to) {
    QString t = QStringLiteral("Usage: %1 COMMAND [OPTIONS] [ARGUMENTS]\n"
                               "       %1 --help | --version\n\n%2\n\nCommands:\n")
                    .arg(QLatin1String(program.name), QString::fromUtf8(program.description));
    // Names are padded to 10 columns but never cut, so a name of 10 or more characters runs
    // straight into its summary.
    for (const CliCommand* c : byName(program))
        t += QStringLiteral("  %1%2\n")
                 .arg(QString::fromLatin1(c->name).leftJustified(10), QString::fromUtf8(c->summary));
    t += QStringLiteral(
             "\n'%1 COMMAND --help' lists the options of a command and their defaults.\n"
             "Exit status: 0 done, 1 wrong usage, 2 an input was refused, 3 the reader could not be used,\n"
             "4 an output could not be written, 5 compare found the inputs different (or merge left\n"
             "places without a majority).\n")
             .arg(QLatin1String(program.name));
    const QByteArray b = t.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), to);
}

// What a command printed on standard output may still sit in its buffer, and a full disk or a closed
// pipe is only known once that is written: a report that never arrived is a failed command, whatever the
// command itself answered. A command that said so itself is not told twice.
int finishOutput(const CliProgram& program, int status) {
    // fflush pushes out what is still buffered, and ferror also catches a failure left by an
    // earlier buffered write whose call did not report it.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status != ExitOutput) {
        printError(program.name, QStringLiteral("standard output"), QStringLiteral("cannot be written"));
        return ExitOutput;
    }
    return status;
}

} // namespace

int dispatch(const CliProgram& program, QStringList args) {
    // Checked before anything else, even --help, because the kept raw bytes are the only place
    // where a mangled name can still be told from a real one.
    if (const QString name = argumentNotPassedWhole(); !name.isEmpty()) {
        printError(program.name, QString(),
                   QStringLiteral("the argument '%1' is not valid UTF-8, and a name that is not cannot be "
                                  "passed on whole: another file could be written or read in its place. "
                                  "Rename the file (or its folder) to a UTF-8 name")
                       .arg(name));
        return ExitUsage;
    }
    if (args.isEmpty()) {
        printUsage(program, stderr);
        return ExitUsage;
    }
    const QString first = args.takeFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printUsage(program, stdout);
        return finishOutput(program, ExitOk);
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        std::printf("%s %s\n%s\n", program.name, TV_VERSION, tvcore::kLicenceLine);
        return finishOutput(program, ExitOk);
    }
    // Names match exactly and case-sensitively, in the program's own order, so a name listed twice
    // runs its first entry.
    for (const CliCommand* c : program.commands)
        if (first == QLatin1String(c->name)) return finishOutput(program, c->run(args));
    // Anything that starts with '-' and is not one of the four known words is called an option, so
    // "-x" reads as an unknown option rather than an unknown command.
    printError(
        program.name, QString(),
        first.startsWith(QLatin1Char('-'))
            ? QStringLiteral("unknown option '%1' (try '%2 --help')").arg(first, QLatin1String(program.name))
            : QStringLiteral("unknown command '%1' (try '%2 --help')")
                  .arg(first, QLatin1String(program.name)));
    return ExitUsage;
}

} // namespace tvcli
