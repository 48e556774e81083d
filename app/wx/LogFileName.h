#pragma once
// The log file the technician confirmed in the save dialog: a name typed
// without an extension gets ".log", whichever filter was selected. Pure.

#include <filesystem>
#include <string>

namespace tolvane::wx {

inline constexpr const char* kLogFileExtension = ".log";

inline std::string WithLogExtension(const std::string& chosen)
{
    std::filesystem::path path(chosen);
    if (!path.has_filename() || path.has_extension()) {
        return chosen;
    }
    path += kLogFileExtension;
    return path.string();
}

} // namespace tolvane::wx
