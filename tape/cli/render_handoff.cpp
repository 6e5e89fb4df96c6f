// tarvel-cli render: listed here, drawn by tarvel-cli-render (cli_application.h).
#include "cli_application.h"
#include "cli_commands.h"
#include "cli_common.h"

namespace tapecli {
namespace {

int runRender(const QStringList&) {
    return tvcli::handOff(kProgram, kRenderProgram);
}

const tvcli::CliRegistrar reg({"render", kRenderSummary, runRender});

} // namespace
} // namespace tapecli
