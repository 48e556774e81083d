#pragma once
// Where the programs keep their files by the XDG base directory rules: the
// configuration folder (settings, the technician's report template), the
// state folder (the service history) and the installed data folders (the
// example report template). A variable's folder counts when it is
// an absolute path (unset, empty and relative values are ignored, as XDG
// says); else the default below the home folder.
//
// The ...From functions are pure. The others read the environment (and the
// password database when HOME is unset); any thread, as long as nothing
// changes the environment meanwhile.

#include <filesystem>
#include <string_view>
#include <vector>

namespace tolvane {

// The programs' own folder inside each base folder.
inline constexpr const char* kProgramFolderName = "tolvane";

// $XDG_CONFIG_HOME/tolvane, else $HOME/.config/tolvane; empty when neither
// gives an absolute folder.
std::filesystem::path ConfigFolderFrom(std::string_view xdgConfigHome, std::string_view home);
// $XDG_STATE_HOME/tolvane, else $HOME/.local/state/tolvane; empty likewise.
std::filesystem::path StateFolderFrom(std::string_view xdgStateHome, std::string_view home);

// <folder>/tolvane for each absolute folder of $XDG_DATA_DIRS (a list split
// at ':'), in its order; without any, /usr/local/share and /usr/share.
std::vector<std::filesystem::path> DataFoldersFrom(std::string_view xdgDataDirs);

std::filesystem::path ConfigFolder();
std::filesystem::path StateFolder();
std::vector<std::filesystem::path> DataFolders();

} // namespace tolvane
