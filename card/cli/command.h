#pragma once
// zazozid-cli's subcommands register themselves: a new command is one more source file with a static
// CliRegistrar, and main.cpp never changes.
//
//     static int runRead(const QStringList& args);
//     static zzcli::CliRegistrar reg({"read", "read cards from the reader and write the deck", runRead});
#include <QStringList>

#include <vector>

namespace zzcli {

struct CliCommand {
    const char* name;
    const char* summary;                 // one line for the program's --help
    int (*run)(const QStringList& args); // the arguments after the command name; answers the exit status
};

// Every registered command, in registration order (main.cpp sorts them for display).
std::vector<CliCommand>& commands();

struct CliRegistrar {
    explicit CliRegistrar(const CliCommand& c) { commands().push_back(c); }
};

} // namespace zzcli
