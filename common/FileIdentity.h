#pragma once
// What identifies the contents of a file without reading it, and whether a
// file has rested long enough for that to hold.
//
// Pure functions on a stat record and the clock; any thread.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>

namespace tolvane {

// The same device, inode, size and modification and change times mean the
// same bytes.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity IdentityOf(const struct stat& status);

// Change times come from a coarse clock, so a file written twice within one
// tick keeps its times: only one left alone for settleTime is known by its
// identity.
bool IdentitySettled(const FileIdentity& identity, std::chrono::nanoseconds settleTime);

} // namespace tolvane
