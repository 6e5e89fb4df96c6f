#pragma once
// tarvel-cli as its end-to-end tests run it: the program built beside them (TARVEL_CLI, given by the test's
// target) with the resources of the source tree.
#include "cli_run.h"

namespace tapetest {

inline testsupport::Cli tarvelCli() {
    return testsupport::Cli(QStringLiteral(TARVEL_CLI))
        .withEnv(QStringLiteral("TV_RESOURCES_TARVEL"), QStringLiteral(TV_SOURCE_RESOURCES "/tarvel"));
}

} // namespace tapetest
