#pragma once
// ProgramFolder: the folder of the running executable, with its trailing
// separator. Start-up fills it once, on the main thread, before the worker
// exists; the service report looks for its template there.

#include <string>
#include <string_view>

namespace tolvane {

// The folder part of an executable's path, up to and including its last
// separator, of a path cut to the 1023 characters that ProgramFolder holds.
// Empty when the path holds no separator. Pure.
std::string ProgramFolderOf(std::string_view executablePath);

// The folder of the running executable, from /proc/self/exe; empty when its
// path cannot be learned. Any thread.
std::string OwnProgramFolder();

// Fills ServiceState.ProgramFolder from /proc/self/exe; leaves it empty when
// the executable's path cannot be learned.
void FillProgramFolder();

} // namespace tolvane
