#include "history/UnreadableJournalFiles.h"

#include <cerrno>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <systemd/sd-id128.h>

namespace tolvane {

namespace {

bool IsJournalFileName(std::string_view name)
{
    return name.ends_with(".journal") || name.ends_with(".journal~");
}

// A refusal of the permission to read, as opposed to a file that went away.
bool IsRefusal(int error) { return error == EACCES || error == EPERM; }

void Refused(UnreadableJournalFiles& found, std::size_t UnreadableJournalFiles::*count, int error)
{
    ++(found.*count);
    if (found.error == 0) {
        found.error = error;
    }
}

// Owns the listing of one folder.
class FolderListing {
public:
    explicit FolderListing(DIR* listing) : listing_(listing) {}
    ~FolderListing()
    {
        if (listing_ != nullptr) {
            ::closedir(listing_);
        }
    }
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    DIR* Get() const { return listing_; }

private:
    DIR* listing_;
};

void CheckFolder(const std::filesystem::path& folder, UnreadableJournalFiles& found)
{
    // The folder itself may be a link (a journal moved to another disk):
    // libsystemd follows it, so this does too.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        if (IsRefusal(errno)) {
            Refused(found, &UnreadableJournalFiles::folders, errno);
        }
        return;
    }
    const FolderListing listing(::fdopendir(descriptor));
    if (listing.Get() == nullptr) {
        ::close(descriptor);
        return;
    }
    while (const dirent* entry = ::readdir(listing.Get())) {
        if (!IsJournalFileName(entry->d_name)) {
            continue;
        }
        struct stat status {};
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // A folder that may be listed but not searched hides every file.
            if (IsRefusal(errno)) {
                Refused(found, &UnreadableJournalFiles::files, errno);
            }
            continue;
        }
        if (!S_ISREG(status.st_mode)) {
            continue;  // a link is not followed out of the folder
        }
        // The effective ids, as libsystemd opens the file with them; the
        // kernel's answer includes the access lists journald sets.
        if (::faccessat(descriptor, entry->d_name, R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
            IsRefusal(errno)) {
            Refused(found, &UnreadableJournalFiles::files, errno);
        }
    }
}

} // namespace

std::vector<std::filesystem::path> LocalJournalFolders()
{
    std::vector<std::filesystem::path> folders{kRuntimeJournalFolder, kPersistentJournalFolder};
    sd_id128_t machine{};
    char name[SD_ID128_STRING_MAX] = {};
    if (sd_id128_get_machine(&machine) >= 0) {
        sd_id128_to_string(machine, name);
        folders.push_back(std::filesystem::path(kRuntimeJournalFolder) / name);
        folders.push_back(std::filesystem::path(kPersistentJournalFolder) / name);
    }
    return folders;
}

UnreadableJournalFiles FindUnreadableJournalFiles(const std::vector<std::filesystem::path>& folders)
{
    UnreadableJournalFiles found;
    for (const std::filesystem::path& folder : folders) {
        CheckFolder(folder, found);
    }
    return found;
}

} // namespace tolvane
