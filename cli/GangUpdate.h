#pragma once
// "update --all", and "update" with --tester given more than once: every
// chosen tester is updated at the same time, each on a thread and a tester
// session of its own, all passes sending from one scan of the folder (one
// FirmwareImages set that no pass writes, see RunUpdatePassOnSharedImages).
// Each tester's lines open with its serial number ("4711: flash.bmw: 30%");
// with --json its progress and its result are JSON lines on standard output.
// At the end a summary line per tester; one history record per tester whose
// pass began a phase. Exit status 0 only when every tester ended well, 1 when
// any failed or was skipped (held by another program, unless --wait), the
// stop's status when a signal stopped the run (every pass stops after its
// chunk in flight).
//
// Used by RunCli only. Main thread; it starts the testers' threads and waits
// for every one of them before it returns.

#include "cli/CliRun.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"

namespace tolvane {
class HidBackend;
}

namespace tolvane::cli {

int RunGangUpdate(const CliCommand& command, const CliSystem& system, Console& console, HidBackend& backend);

} // namespace tolvane::cli
