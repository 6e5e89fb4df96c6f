// zazozid-cli-scan: zazozid-cli's scan command, in a program of its own linked with the picture libraries, so
// that zazozid-cli itself starts without loading them. zazozid-cli hands scan over to it with its own
// arguments; errors and help name zazozid-cli, as the command is the companion's.
#include "bundle.h"
#include "cli_application.h"
#include "cli_commands.h"
#include "cli_common.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    const tvcli::CliCommand* const commands[] = {&zzcli::scanCommand};
    const auto app = tvcli::makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(zzcli::kProgram));
    QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
    tvcore::Bundle::setupMain(QStringLiteral("zazozid"), QStringLiteral("Localized"));
    return tvcli::dispatch({zzcli::kProgram, zzcli::kDescription, commands}, tvcli::commandArguments());
}
