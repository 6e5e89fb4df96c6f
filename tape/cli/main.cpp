// tarvel-cli: the headless companion of the tape reader program. Each command lives in its own file;
// this file lists them all, sets the program up and dispatches.
#include "bundle.h"
#include "cli_application.h"
#include "cli_commands.h"
#include "cli_common.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    // Every command of tarvel-cli; render only hands over to tarvel-cli-render, catalogue to
    // tarvel-cli-catalogue.
    const tvcli::CliCommand* const commands[] = {
        &tapecli::catalogueCommand, &tapecli::compareCommand, &tapecli::decodeCommand, &tapecli::guessCommand,
        &tapecli::mergeCommand,     &tapecli::readCommand,    &tapecli::renderCommand, &tapecli::scanCommand,
        &tapecli::tableCommand,     &tapecli::verifyCommand};
    const auto app = tvcli::makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
    tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
    return tvcli::dispatch({tapecli::kProgram, tapecli::kDescription, commands}, tvcli::commandArguments());
}
