#include "cli/FolderProblems.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "service/MessageCatalogues.h"
#include "common/EscapedText.h"
#include "common/Translatable.h"
#include "firmware/FolderListing.h"

namespace tolvane::cli {

// Folder and file names come from outside (the settings file, the folder's
// entries): printed escaped.

std::optional<std::string> FolderProblem(const std::string& folder)
{
    // A setting can hold one, a path cannot: every call would cut it there.
    if (folder.find('\0') != std::string::npos) {
        return FillIn(Tr("the firmware folder {1} holds a NUL byte, which no folder's name can"),
                      {QuotedEscapedText(folder)});
    }
    std::error_code error;
    const bool isFolder = std::filesystem::is_directory(folder, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return FillIn(Tr("the firmware folder {1} cannot be reached: {2}"), {QuotedEscapedText(folder), error.message()});
    }
    if (!isFolder) {
        return FillIn(Tr("the firmware folder {1} is not a folder"), {QuotedEscapedText(folder)});
    }
    // The scan's own listing, so that both fail alike.
    const FolderFiles files = ListFolderFiles(folder);
    if (files.error) {
        return FillIn(Tr("the firmware folder {1} cannot be listed: {2}"), {QuotedEscapedText(folder), files.error.message()});
    }
    return std::nullopt;
}

std::vector<std::string> UnreadableImageFiles(const std::string& folder, std::uint8_t hwRevision)
{
    std::vector<std::string> problems;
    for (const std::string& name : FindSlotFiles(folder, hwRevision)) {
        if (name.empty()) {
            continue;
        }
        const std::string path = folder + kPathSeparator + name;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            problems.push_back(FillIn(Tr("cannot read the image file {1}: {2}"),
                                      {QuotedEscapedText(path), std::generic_category().message(errno)}));
            continue;
        }
        ::close(descriptor);
    }
    return problems;
}

} // namespace tolvane::cli
