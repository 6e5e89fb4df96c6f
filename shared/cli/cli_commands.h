#pragma once
// A companion's subcommands: each is declared in the companion's header, defined in its own source file,
// and listed by the program's main(), which dispatches:
//
//     extern const tvcli::CliCommand readCommand;                                   // cli_common.h
//     const tvcli::CliCommand readCommand{"read", "read a tape", &runRead};         // read.cpp
//     const tvcli::CliCommand* const commands[] = {&decodeCommand, &readCommand}; // main.cpp
//     return tvcli::dispatch({"tarvel-cli", "Paper tape captures.", commands}, tvcli::commandArguments());
#include <QStringList>

#include <span>

namespace tvcli {

struct CliCommand {
    const char* name;
    const char* summary;                 // one line for the program's --help
    int (*run)(const QStringList& args); // the arguments after the command name; answers the exit status
};

struct CliProgram {
    const char* name;                            // "tarvel-cli"
    const char* description;                     // one line under the usage
    std::span<const CliCommand* const> commands; // in any order: --help lists them by name
};

// Runs the command named by the first of args (the arguments after the program's name), or answers --help
// and --version. Answers the exit status.
int dispatch(const CliProgram& program, QStringList args);

} // namespace tvcli
