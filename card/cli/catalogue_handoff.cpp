// catalogue: listed here, made by the companion's catalogue program (catalogue/), which reads tapes and
// decks alike and draws them, as this companion may not.
#include "cli_application.h"
#include "cli_commands.h"
#include "cli_common.h"

namespace zzcli {
namespace {

int runCatalogue(const QStringList&) {
    return tvcli::handOff(kProgram, kCatalogueProgram);
}

} // namespace

const tvcli::CliCommand catalogueCommand{"catalogue", kCatalogueSummary, runCatalogue};
} // namespace zzcli
