/*
 * Works out the program's folders from environment values. The functions without arguments fetch
 * the values and hand them to the ...From functions, which only compute paths. Nothing here
 * creates a folder or checks that it exists, so callers must expect a path with nothing at it.
 */
#include "common/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tolvane {

namespace {

// The variable wins over home: "/srv/cfg" gives /srv/cfg/tolvane, while "cfg" is relative and,
// with home "/home/u" and default ".config", gives /home/u/.config/tolvane.
std::filesystem::path BaseFolder(std::string_view variable, std::string_view home, std::string_view homeDefault)
{
    if (!variable.empty() && variable.front() == '/') {
        return std::filesystem::path(variable) / kProgramFolderName;
    }
    if (!home.empty() && home.front() == '/') {
        return std::filesystem::path(home) / homeDefault / kProgramFolderName;
    }
    return {};
}

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// $HOME, or the user's entry in the password database when HOME is unset.
std::string HomeFolder()
{
    std::string home = EnvironmentValue("HOME");
    if (home.empty()) {
        // The reentrant form: the report job and the history ask from the worker thread.
        constexpr std::size_t kEntryBufferSize = 16384;
        std::vector<char> buffer(kEntryBufferSize);
        passwd entry{};
        passwd* found = nullptr;
        // A return of 0 with found still null means that the user has no entry, so both are
        // tested. The strings of entry lie in buffer, so home takes its copy before buffer goes.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
            home = found->pw_dir;
        }
    }
    return home;
}

} // namespace

std::filesystem::path ConfigFolderFrom(std::string_view xdgConfigHome, std::string_view home)
{
    return BaseFolder(xdgConfigHome, home, ".config");
}

std::filesystem::path StateFolderFrom(std::string_view xdgStateHome, std::string_view home)
{
    return BaseFolder(xdgStateHome, home, ".local/state");
}

std::vector<std::filesystem::path> DataFoldersFrom(std::string_view xdgDataDirs)
{
    constexpr std::string_view kDefaultDataDirs = "/usr/local/share:/usr/share";
    std::vector<std::filesystem::path> folders;
    for (int round = 0; round < 2 && folders.empty(); ++round) {
        std::string_view rest = round == 0 ? xdgDataDirs : kDefaultDataDirs;
        // Empty and relative entries are dropped one by one: "/a::b:/c" yields /a/tolvane and
        // /c/tolvane. The defaults get their round only if nothing was kept.
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
            if (!entry.empty() && entry.front() == '/') {
                folders.push_back(std::filesystem::path(entry) / kProgramFolderName);
            }
        }
    }
    return folders;
}

std::filesystem::path ConfigFolder() { return ConfigFolderFrom(EnvironmentValue("XDG_CONFIG_HOME"), HomeFolder()); }

std::filesystem::path StateFolder() { return StateFolderFrom(EnvironmentValue("XDG_STATE_HOME"), HomeFolder()); }

std::vector<std::filesystem::path> DataFolders() { return DataFoldersFrom(EnvironmentValue("XDG_DATA_DIRS")); }

} // namespace tolvane
