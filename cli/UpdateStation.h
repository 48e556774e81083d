#pragma once
// "update --all --watch", the update station: until a stop, every tester
// attached and every tester plugged in later is updated once per arrival
// (service/UpdateStation.h), as Auto mode chooses, each in a lane of its own
// (GangLanes.h) on a thread of its own, beside the others. A line per arrival
// (added), pass (result) and departure (removed) on standard output, as
// list --watch and update --all print them (JSON lines with --json); each
// pass's progress and messages on standard error, named after its tester. A
// stop (SIGINT, SIGTERM, SIGHUP) ends every pass after its chunk in flight;
// then a summary line per pass. Exit status kExitDone when every pass ended
// well, kExitFailed when one failed, kExitStopped when the stop cut a pass.
// One history record per pass that began a phase.
//
// Used by RunCli only. Main thread; it starts the lanes' threads and joins
// every one before it returns.

#include "cli/CliRun.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"

namespace tolvane {
class HidBackend;
}

namespace tolvane::cli {

int RunUpdateStation(const CliCommand& command, const CliSystem& system, Console& console, HidBackend& backend);

} // namespace tolvane::cli
