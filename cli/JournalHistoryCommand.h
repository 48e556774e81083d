#pragma once
// "history --journal": the service records read back from the systemd journal
// (this machine's, or journal files collected from several benches), kept and
// printed as "history" does, with the bench each came from, in time order
// across benches. Exit 0 also when there are none, 1 when the journal cannot
// be read. Files of this machine's journal that this process may not read are
// said once on standard error, and the exit status stays. Used by RunCli;
// main thread.

#include "cli/CliRun.h"
#include "cli/CommandLine.h"

namespace tolvane::cli {

int RunJournalHistoryCommand(const CliCommand& command, const CliSystem& system);

} // namespace tolvane::cli
