// zazozid-cli scan: listed here, read by zazozid-cli-scan, which alone loads the picture libraries.
#include "cli_application.h"
#include "cli_commands.h"
#include "cli_common.h"

namespace zzcli {
namespace {

int runScan(const QStringList&) {
    return tvcli::handOff(kProgram, kScanProgram);
}

} // namespace

const tvcli::CliCommand scanCommand{"scan", kScanSummary, runScan};
} // namespace zzcli
