#pragma once
// Finds each slot's image file in the firmware folder with one listing of the
// folder. A file belongs to a slot when its name ends in the slot's extension,
// letters compared without regard to ASCII case (the images come from systems
// where case does not count); of several, the first in byte-wise name order
// wins, so the choice never depends on the file system's listing order.
// Only regular files (or links to them) count.
//
// Any thread; touches nothing but the file system.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/ImageSlot.h"

namespace tolvane {

// The path separator of this platform, put between folder text and file name.
inline constexpr char kPathSeparator = '/';

// Per slot the chosen file's name (without folder), empty when none matches.
using SlotFileNames = std::array<std::string, kImageSlotCount>;

// The folder text as the technician entered it, without a trailing separator;
// hwRevision chooses the bootloader and program extensions. A folder that
// cannot be listed has no files.
SlotFileNames FindSlotFiles(const std::string& folder, std::uint8_t hwRevision);

bool NameHasExtension(std::string_view name, std::string_view extension);

// An entry that is neither a regular file nor a folder (nor a link to one):
// passed over by the scan, named by check.
struct SkippedEntry {
    std::string name;
    std::string kind;  // "a FIFO", "a link to a device", ...
    bool operator==(const SkippedEntry&) const = default;
};

// Every regular file (or link to one) in the folder, names in byte-wise order,
// or why the folder cannot be listed (EINVAL for a folder text holding a NUL
// byte, which no path can: the C library's calls would cut it there).
struct FolderFiles {
    std::vector<std::string> names;
    std::vector<SkippedEntry> skipped;  // in byte-wise order
    std::error_code error;
};
FolderFiles ListFolderFiles(const std::string& folder);

} // namespace tolvane
