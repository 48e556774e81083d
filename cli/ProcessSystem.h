#pragma once
// The real surroundings of a tolvane-cli process: hidapi, the window program's
// settings file, the current folder, the terminal tests of standard input and
// standard error, NO_COLOR and TERM, Enter on standard input, xdg-open by
// argument vector, and Ctrl-C, SIGTERM and SIGHUP as a request to stop. Main thread.

#include "cli/CliRun.h"

namespace tolvane::cli {

// Ctrl-C (or SIGTERM, or SIGHUP) asks the running job to stop at its next check, as
// closing the window does; further signals are ignored until the run has
// ended, which it does with 128 + the first signal's number.
void InstallInterruptHandler();

// What every tolvane-cli process does first: standard streams that were
// closed held so writes to them fail, SIGPIPE and SIGXFSZ ignored (a closed
// pipe or the file-size limit fails that write, never the transfer;
// common/WriteSignals.h), then InstallInterruptHandler.
void StartProcess();

// journal: the process's copy of the records in the systemd journal, which
// outlives the run (main's own: a failed send is told once).
CliSystem ProcessSystem(HistoryJournal& journal);

} // namespace tolvane::cli
