/*
 * Lists the firmware folder in two ways that share one regular-file test. FindSlotFiles keeps a
 * winner per slot in a single pass, matching names against the extensions of the given revision,
 * while ListFolderFiles collects the names and sorts them. Both take listing errors as error
 * codes.
 */
#include "firmware/FolderListing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "firmware/ImageSlotTable.h"

namespace tolvane {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsRegularFile(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    return entry.is_regular_file(error);  // follows links; false on error
}

} // namespace

bool NameHasExtension(std::string_view name, std::string_view extension)
{
    // Keeps the subtraction below from wrapping around for a name shorter than the extension.
    if (name.size() < extension.size()) {
        return false;
    }
    const std::string_view end = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < extension.size(); ++i) {
        if (AsciiLower(end[i]) != AsciiLower(extension[i])) {
            return false;
        }
    }
    return true;
}

SlotFileNames FindSlotFiles(const std::string& folder, std::uint8_t hwRevision)
{
    SlotFileNames chosen;
    std::array<std::string_view, kImageSlotCount> extensions;
    for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
        extensions[slot] = SlotExtension(slot, hwRevision);
    }

    // Listed the way a file path is formed: folder text, separator, name.
    std::error_code error;
    std::filesystem::directory_iterator entries(folder + kPathSeparator, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        // The file type is tested last, so only a name that would win may cost a file system
        // query.
        for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
            // std::string compares as unsigned bytes.
            if (NameHasExtension(name, extensions[slot]) && (chosen[slot].empty() || name < chosen[slot]) &&
                IsRegularFile(*entries)) {
                // Upper case sorts first: B.fls replaces a.fls, since 'B' is 0x42 and 'a' is 0x61.
                chosen[slot] = name;
            }
        }
    }
    return chosen;
}

FolderFiles ListFolderFiles(const std::string& folder)
{
    FolderFiles files;
    std::filesystem::directory_iterator entries(folder + kPathSeparator, files.error);
    // An error partway also ends the loop; the names gathered so far stay next to files.error.
    for (; !files.error && entries != std::filesystem::directory_iterator(); entries.increment(files.error)) {
        if (IsRegularFile(*entries)) {
            files.names.push_back(entries->path().filename().string());
        }
    }
    std::sort(files.names.begin(), files.names.end());
    return files;
}

} // namespace tolvane
