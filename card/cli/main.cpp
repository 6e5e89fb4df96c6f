// zazozid-cli: the card reader's headless companion. Each command lives in its own file; this file lists
// them all, sets the program up and dispatches.
#include "bundle.h"
#include "cli_application.h"
#include "cli_commands.h"
#include "cli_common.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    // Every command of zazozid-cli; render only hands over to zazozid-cli-render.
    const tvcli::CliCommand* const commands[] = {
        &zzcli::catalogueCommand, &zzcli::compareCommand, &zzcli::decodeCommand, &zzcli::guessCommand,
        &zzcli::mergeCommand,     &zzcli::readCommand,    &zzcli::renderCommand, &zzcli::scanCommand,
        &zzcli::sortCommand,      &zzcli::tableCommand,   &zzcli::verifyCommand};
    const auto app = tvcli::makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zazozid-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
    tvcore::Bundle::setupMain(QStringLiteral("zazozid"), QStringLiteral("Localized"));
    return tvcli::dispatch({zzcli::kProgram, zzcli::kDescription, commands}, tvcli::commandArguments());
}
