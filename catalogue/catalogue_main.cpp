// COMPANION-catalogue: the catalogue command of a companion, in a program of its own. The catalogue reads
// tapes and decks alike and draws them, so it reaches both media's cores and Qt's graphics libraries,
// which neither companion may; the companion lists the command and hands it over with its arguments.
#include "bundle.h"
#include "catalogue.h"
#include "cli_application.h"
#include "cli_commands.h"
#include "picture_application.h"

namespace {

int runCatalogue(const QStringList& args) {
    return catalogue::runCatalogue(TV_COMPANION, args);
}

const tvcli::CliCommand catalogueCommand{
    "catalogue", "a static web site of the captures and decks in folders", &runCatalogue};

} // namespace

int main(int argc, char** argv) {
    const tvcli::CliCommand* const commands[] = {&catalogueCommand};
    const auto app = tvcli::makePictureApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral(TV_COMPANION));
    QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
    return tvcli::dispatch(
        {TV_COMPANION, "The archive's catalogue of tape captures and card decks.", commands},
        tvcli::commandArguments());
}
