#pragma once
// The version of all three programs (--version, the window's caption, the
// package). Its one source is `project(... VERSION ...)` in the top
// CMakeLists.txt, which defines TOLVANE_VERSION_TEXT for every compile.
//
// Any thread.

#ifndef TOLVANE_VERSION_TEXT
#error "TOLVANE_VERSION_TEXT comes from the top CMakeLists.txt"
#endif

namespace tolvane {

inline constexpr const char* kProgramVersion = TOLVANE_VERSION_TEXT;

} // namespace tolvane
