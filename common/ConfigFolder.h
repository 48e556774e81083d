#pragma once
// The programs' folder in the user's configuration: $XDG_CONFIG_HOME/tolvane,
// or $HOME/.config/tolvane when XDG_CONFIG_HOME is unset, empty or relative
// (as XDG says). The settings file and the technician's report template live
// there.
//
// ConfigFolderFrom is pure. ConfigFolder reads the environment (and the
// password database when HOME is unset); any thread, as long as nothing
// changes the environment meanwhile.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

inline constexpr const char* kConfigFolderName = "tolvane";

// Empty when neither gives an absolute folder.
inline std::filesystem::path ConfigFolderFrom(std::string_view xdgConfigHome, std::string_view home)
{
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') {
        return std::filesystem::path(xdgConfigHome) / kConfigFolderName;
    }
    if (!home.empty() && home.front() == '/') {
        return std::filesystem::path(home) / ".config" / kConfigFolderName;
    }
    return {};
}

inline std::filesystem::path ConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string homeFolder = home ? home : "";
    if (homeFolder.empty()) {
        // The reentrant form: the report job asks from the worker thread.
        constexpr std::size_t kEntryBufferSize = 16384;
        std::vector<char> buffer(kEntryBufferSize);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
            homeFolder = found->pw_dir;
        }
    }
    return ConfigFolderFrom(xdg ? xdg : "", homeFolder);
}

} // namespace tolvane
