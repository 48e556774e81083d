#pragma once
// The folder of the running executable, with its trailing separator. Start-up
// reads it once into the run (ServiceRun::programFolder); the service report
// looks for its template there, the languages for their catalogues.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

// The longest program folder taken: a longer executable path is cut to it
// before its folder is looked for, as the program always did.
inline constexpr std::size_t kMaxProgramFolderLength = 1023;

// The folder part of an executable's path, up to and including its last
// separator, of a path cut to kMaxProgramFolderLength characters. Empty when
// the path holds no separator. Pure.
std::string ProgramFolderOf(std::string_view executablePath);

// The folder of the running executable, from /proc/self/exe; empty when its
// path cannot be learned. Any thread.
std::string OwnProgramFolder();

} // namespace tolvane
