// tarvel-cli-scan: tarvel-cli's scan command, in a program of its own linked with the picture libraries, so
// that tarvel-cli itself starts without loading them. tarvel-cli hands scan over to it with its own
// arguments; errors and help name tarvel-cli, as the command is the companion's.
#include "bundle.h"
#include "cli_application.h"
#include "cli_commands.h"
#include "cli_common.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    const tvcli::CliCommand* const commands[] = {&tapecli::scanCommand};
    const auto app = tvcli::makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(tapecli::kProgram));
    QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
    tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
    return tvcli::dispatch({tapecli::kProgram, tapecli::kDescription, commands}, tvcli::commandArguments());
}
