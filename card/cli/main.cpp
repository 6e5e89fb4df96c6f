// zazozid-cli: the card reader's headless companion. Each command lives in its own file and registers
// itself (cli_commands.h); this file only sets the program up and dispatches.
#include "bundle.h"
#include "cli_application.h"
#include "cli_commands.h"
#include "cli_common.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    const auto app = tvcli::makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zazozid-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
    tvcore::Bundle::setupMain(QStringLiteral("zazozid"), QStringLiteral("Localized"));
    return tvcli::dispatch({zzcli::kProgram, zzcli::kDescription}, tvcli::commandArguments());
}
