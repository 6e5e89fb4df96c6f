// tarvel-cli-render: tarvel-cli's render command, in a program of its own built with Qt's graphics
// libraries, so that tarvel-cli itself starts without loading them. tarvel-cli hands render over to it
// with its own arguments; errors and help name tarvel-cli, as the command is the companion's.
#include "bundle.h"
#include "cli_application.h"
#include "cli_commands.h"
#include "cli_common.h"
#include "picture_application.h"

int main(int argc, char** argv) {
    const tvcli::CliCommand* const commands[] = {&tapecli::renderCommand};
    const auto app = tvcli::makePictureApplication(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(tapecli::kProgram));
    QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
    tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
    return tvcli::dispatch({tapecli::kProgram, tapecli::kDescription, commands}, tvcli::commandArguments());
}
