// tarvel-cli: the headless companion of the tape reader program. Each subcommand lives in its own file and
// registers itself (command.h); this file only dispatches.
#include "bundle.h"
#include "cli_common.h"
#include "command.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tapecli {

namespace {
std::vector<CliCommand>& registry() {
    static std::vector<CliCommand> list;
    return list;
}
} // namespace

void registerCommand(const CliCommand& command) {
    registry().push_back(command);
}

const std::vector<CliCommand>& commands() {
    auto& list = registry();
    std::sort(list.begin(), list.end(),
              [](const CliCommand& a, const CliCommand& b) { return std::strcmp(a.name, b.name) < 0; });
    return list;
}

} // namespace tapecli

namespace {

void printUsage(FILE* to) {
    std::fprintf(to, "Usage: tarvel-cli COMMAND [OPTIONS] [ARGUMENTS]\n"
                     "       tarvel-cli --help | --version\n\n"
                     "Paper tape captures without the desktop program.\n\nCommands:\n");
    for (const tapecli::CliCommand& c : tapecli::commands())
        std::fprintf(to, "  %-8s %s\n", c.name, c.summary);
    std::fprintf(to, "\n'tarvel-cli COMMAND --help' lists the options of a command and their defaults.\n"
                     "Exit status: 0 done, 1 wrong usage, 2 an input was refused, 3 the reader could not be\n"
                     "used, 4 an output could not be written.\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
    tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        printUsage(stderr);
        return tapecli::ExitUsage;
    }
    const QString first = args.takeFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printUsage(stdout);
        return tapecli::ExitOk;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        std::printf("tarvel-cli %s\n", TV_VERSION);
        return tapecli::ExitOk;
    }
    for (const tapecli::CliCommand& c : tapecli::commands())
        if (first == QLatin1String(c.name)) return c.run(args);
    tapecli::printError(QString(),
                        QStringLiteral("unknown command '%1' (try 'tarvel-cli --help')").arg(first));
    return tapecli::ExitUsage;
}
