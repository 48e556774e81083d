#pragma once
// "check": judges the firmware folder the way the scan would, without a tester,
// prints the result and gives exit status 0 when every file the scan would take
// is valid, else 1. Used by RunCli only; any thread.

#include "cli/CliRun.h"
#include "cli/CommandLine.h"

namespace tolvane::cli {

int RunCheckCommand(const CliCommand& command, const CliSystem& system);

} // namespace tolvane::cli
