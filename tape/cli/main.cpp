// tarvel-cli: the headless companion of the tape reader program. Each command lives in its own file and
// registers itself (cli_commands.h); this file only sets the program up and dispatches.
#include "bundle.h"
#include "cli_application.h"
#include "cli_commands.h"
#include "cli_common.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    const auto app = tvcli::makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
    tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
    return tvcli::dispatch({tapecli::kProgram, tapecli::kDescription}, tvcli::commandArguments());
}
