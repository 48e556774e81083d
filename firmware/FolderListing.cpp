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

// What an entry that is no regular file is, or empty for a folder (or a
// link to one), which a firmware folder may well hold.
std::string SkippedKind(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    const bool link = entry.is_symlink(error);
    const std::filesystem::file_status target = entry.status(error);
    std::string kind;
    switch (target.type()) {
    case std::filesystem::file_type::directory: return {};
    case std::filesystem::file_type::fifo: kind = "FIFO"; break;
    case std::filesystem::file_type::socket: kind = "socket"; break;
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block: kind = "device"; break;
    case std::filesystem::file_type::not_found: return link ? "a link to nothing" : std::string{};
    default: kind = "file of another kind"; break;
    }
    return link ? "a link to a " + kind : "a " + kind;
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

    if (folder.find('\0') != std::string::npos) {
        return chosen;  // no path holds one (ListFolderFiles says why)
    }
    // Listed the way a file path is formed: folder text, separator, name.
    std::error_code error;
    std::filesystem::directory_iterator entries(folder + kPathSeparator, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
            // std::string compares as unsigned bytes.
            if (NameHasExtension(name, extensions[slot]) && (chosen[slot].empty() || name < chosen[slot]) &&
                IsRegularFile(*entries)) {
                chosen[slot] = name;
            }
        }
    }
    return chosen;
}

FolderFiles ListFolderFiles(const std::string& folder)
{
    FolderFiles files;
    if (folder.find('\0') != std::string::npos) {
        files.error = std::make_error_code(std::errc::invalid_argument);
        return files;
    }
    std::filesystem::directory_iterator entries(folder + kPathSeparator, files.error);
    for (; !files.error && entries != std::filesystem::directory_iterator(); entries.increment(files.error)) {
        std::string name = entries->path().filename().string();
        if (IsRegularFile(*entries)) {
            files.names.push_back(std::move(name));
        } else if (std::string kind = SkippedKind(*entries); !kind.empty()) {
            files.skipped.push_back({std::move(name), std::move(kind)});
        }
    }
    std::sort(files.names.begin(), files.names.end());
    std::sort(files.skipped.begin(), files.skipped.end(),
              [](const SkippedEntry& a, const SkippedEntry& b) { return a.name < b.name; });
    return files;
}

} // namespace tolvane
