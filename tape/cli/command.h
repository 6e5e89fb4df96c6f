#pragma once
// Subcommands of tarvel-cli register themselves from their own source file:
//
//     static const tapecli::CommandRegistrar reg({"read", "reads a tape from the reader", &runRead});
//
// and main.cpp dispatches on the first argument. Nothing else needs to know the list.
#include <QStringList>

#include <vector>

namespace tapecli {

struct CliCommand {
    const char* name;
    const char* summary;
    // args: the arguments after the subcommand name. Answers the exit status.
    int (*run)(const QStringList& args);
};

void registerCommand(const CliCommand& command);
const std::vector<CliCommand>& commands();

struct CommandRegistrar {
    explicit CommandRegistrar(const CliCommand& command) { registerCommand(command); }
};

} // namespace tapecli
