#pragma once
// A companion's subcommands register themselves from their own source file, and main() only dispatches:
//
//     static int runRead(const QStringList& args);
//     static const tvcli::CliRegistrar reg({"read", "read a tape and write the capture", &runRead});
//
// Each program links its own commands, so the registry of a process holds that program's commands only.
#include <QStringList>

#include <vector>

namespace tvcli {

struct CliCommand {
    const char* name;
    const char* summary;                 // one line for the program's --help
    int (*run)(const QStringList& args); // the arguments after the command name; answers the exit status
};

// Every registered command, sorted by name.
const std::vector<CliCommand>& commands();

struct CliRegistrar {
    explicit CliRegistrar(const CliCommand& command);
};

struct CliProgram {
    const char* name;        // "tarvel-cli"
    const char* description; // one line under the usage
};

// Runs the command named by the first of args (the arguments after the program's name), or answers --help
// and --version. Answers the exit status.
int dispatch(const CliProgram& program, QStringList args);

} // namespace tvcli
