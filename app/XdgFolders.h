#pragma once
// Where the XDG base directory rules put a program's files: a variable's
// folder when it is absolute, else a default below the home folder. Used for
// the settings (XDG_CONFIG_HOME) and the service history (XDG_STATE_HOME).
// Any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvane {

// variable when it is an absolute path (unset, empty and relative values are
// ignored, as XDG says), else home / homeDefault when home is absolute; empty
// when neither.
std::filesystem::path XdgBaseFolder(std::string_view variable, std::string_view home, std::string_view homeDefault);

// The value of an environment variable, empty when unset.
std::string EnvironmentValue(const char* name);

// $HOME, or the user's entry in the password database when HOME is unset.
std::string HomeFolder();

} // namespace tolvane
