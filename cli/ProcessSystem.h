#pragma once
// The real surroundings of a tolvane-cli process: hidapi, the window program's
// settings file, the current folder, the terminal tests of standard input and
// standard error, Enter on standard input, xdg-open by argument vector, and
// Ctrl-C as a request to stop. Main thread.

#include "cli/CliRun.h"

namespace tolvane::cli {

// Ctrl-C (or SIGTERM) asks the running job to stop at its next check, as
// closing the window does; a second one ends the program at once.
void InstallInterruptHandler();

CliSystem ProcessSystem();

} // namespace tolvane::cli
