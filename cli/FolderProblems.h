#pragma once
// What keeps the folder scan from seeing the firmware folder's images, said
// with the system's reason: the scan itself counts a folder it cannot list as
// empty and a file it cannot read as missing, which the panel shows as
// "Unbekannt" without a word.
//
// Any thread; touches nothing but the file system.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::cli {

// "the firmware folder 'fw' cannot be listed: Permission denied", or nothing
// when it can be.
std::optional<std::string> FolderProblem(const std::string& folder);

// Of the files that the scan picks for this hardware revision, those that
// cannot be opened for reading: "cannot read the image file 'fw/a.nos':
// Permission denied", one each.
std::vector<std::string> UnreadableImageFiles(const std::string& folder, std::uint8_t hwRevision);

} // namespace tolvane::cli
