// tarvel-cli render: listed here, drawn by tarvel-cli-render (cli_application.h).
#include "cli_application.h"
#include "cli_commands.h"
#include "cli_common.h"

namespace tapecli {
namespace {

int runRender(const QStringList&) {
    return tvcli::handOff(kProgram, kRenderProgram);
}

} // namespace

const tvcli::CliCommand renderCommand{"render", kRenderSummary, runRender};
} // namespace tapecli
