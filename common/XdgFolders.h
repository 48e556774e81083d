#pragma once
// Where the programs keep their files by the XDG base directory rules: the
// configuration folder (settings, the technician's report template) and the
// state folder (the service history). A variable's folder counts when it is
// an absolute path (unset, empty and relative values are ignored, as XDG
// says); else the default below the home folder.
//
// The ...From functions are pure. The others read the environment (and the
// password database when HOME is unset); any thread, as long as nothing
// changes the environment meanwhile.

#include <filesystem>
#include <string_view>

namespace tolvane {

// The programs' own folder inside each base folder.
inline constexpr const char* kProgramFolderName = "tolvane";

// $XDG_CONFIG_HOME/tolvane, else $HOME/.config/tolvane; empty when neither
// gives an absolute folder.
std::filesystem::path ConfigFolderFrom(std::string_view xdgConfigHome, std::string_view home);
// $XDG_STATE_HOME/tolvane, else $HOME/.local/state/tolvane; empty likewise.
std::filesystem::path StateFolderFrom(std::string_view xdgStateHome, std::string_view home);

std::filesystem::path ConfigFolder();
std::filesystem::path StateFolder();

} // namespace tolvane
