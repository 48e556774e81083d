#pragma once
// Opening the files the programs keep (the service history, settings) where
// someone else may have put something first: no symbolic link is followed
// (O_NOFOLLOW), no FIFO or device blocks the open (O_NONBLOCK), and only a
// real folder or a regular file is taken. Each refusal says what was found.
//
// Any thread; every call opens its own descriptor.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/FileDescriptor.h"

namespace tolvane {

struct SafeOpen {
    FileDescriptor file;  // open when it worked
    int error = 0;        // errno of the failure (ENOENT: nothing there); 0 when open
    std::string reason;   // why not, for a message after the path
    std::string name;     // CreateUniqueFileAt: the name it made
};

// The folder itself, for the ...At calls below; a link at its place is refused.
SafeOpen OpenFolder(const std::filesystem::path& folder);

// name inside the open folder, with flags (O_RDONLY, O_RDWR | O_APPEND |
// O_CREAT, ...); anything but a regular file there is refused (ELOOP for a
// link, EISDIR for a folder, EINVAL for the rest).
SafeOpen OpenRegularFileAt(int folder, const char* name, int flags);

// A new, empty file for writing in the open folder, named prefix followed by
// characters no other program picks: created with O_CREAT | O_EXCL |
// O_NOFOLLOW, so nothing that was there before is ever written through.
SafeOpen CreateUniqueFileAt(int folder, std::string_view prefix);

// What sits at name in the folder, when it is there and not a regular file:
// "a symbolic link", "a FIFO", "a folder", ...; empty for a regular file or
// nothing at all.
std::string NonRegularKindAt(int folder, const char* name);

} // namespace tolvane
