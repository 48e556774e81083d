/*
 * Chooses a base folder from plain strings, so the rule itself does not touch the environment; the
 * two helpers fetch the values for it.
 */
#include "app/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tolvane {

std::filesystem::path XdgBaseFolder(std::string_view variable, std::string_view home, std::string_view homeDefault)
{
    if (!variable.empty() && variable.front() == '/') {
        return std::filesystem::path(variable);
    }
    if (!home.empty() && home.front() == '/') {
        // With variable "conf", home "/home/u" and homeDefault ".config" the result is
        // "/home/u/.config". homeDefault must be relative, as an absolute right side of / replaces
        // home.
        return std::filesystem::path(home) / homeDefault;
    }
    return {};
}

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    // A std::string must not be built from a null pointer.
    return value != nullptr ? value : "";
}

std::string HomeFolder()
{
    std::string home = EnvironmentValue("HOME");
    if (home.empty()) {
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
            home = entry->pw_dir;
        }
    }
    return home;
}

} // namespace tolvane
