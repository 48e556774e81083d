#pragma once
// "history": reads the service history, keeps the records asked for and prints
// them; exit 0 also when there are none, 1 when the history cannot be read.
// And the one way the command line adds a record. Used by RunCli and the job
// commands; main thread.

#include "history/HistoryFile.h"
#include "history/ServiceHistory.h"
#include "cli/CliRun.h"
#include "cli/CommandLine.h"

namespace tolvane::cli {

int RunHistoryCommand(const CliCommand& command, const CliSystem& system);

// Whether the record is one of those asked for (--serial, --since).
bool HistoryRecordWanted(const CliCommand& command, const HistoryRecord& record);

// Appends the record to the run's history and sends it to its journal; a
// history that cannot be written (or sent) is said on standard error and
// changes nothing else.
void AddHistoryRecord(const CliSystem& system, const HistoryRecord& record);

// How the run waits for the history's lock: no longer than the run allows,
// and not past a stop.
HistoryAccess HistoryAccessOf(const CliSystem& system);

} // namespace tolvane::cli
