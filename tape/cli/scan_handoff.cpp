// tarvel-cli scan: listed here, read by tarvel-cli-scan, which alone loads the picture libraries.
#include "cli_application.h"
#include "cli_commands.h"
#include "cli_common.h"

namespace tapecli {
namespace {

int runScan(const QStringList&) {
    return tvcli::handOff(kProgram, kScanProgram);
}

} // namespace

const tvcli::CliCommand scanCommand{"scan", kScanSummary, runScan};
} // namespace tapecli
