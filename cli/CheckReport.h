#pragma once
// What "check" prints about a firmware folder: per slot and pattern the file
// the scan would take with its size, verdict and versions, the files that lose
// to it, and the files that match no slot; as text for people or as one JSON
// object. Pure; any thread.

#include <string>

#include "firmware/FolderCheck.h"

namespace tolvane::cli {

// Lines for people, ending in a newline; the last line sums up.
std::string FormatCheckText(const FolderCheck& check);

// One JSON object on one line, ending in a newline:
// folder, passes, error (null or the reason), slots, unmatched.
std::string FormatCheckJson(const FolderCheck& check);

} // namespace tolvane::cli
