#include "common/FileIdentity.h"

#include <algorithm>
#include <ctime>

namespace tolvane {

namespace {

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

} // namespace

FileIdentity IdentityOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size), Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
}

bool IdentitySettled(const FileIdentity& identity, std::chrono::nanoseconds settleTime)
{
    timespec now{};
    return ::clock_gettime(CLOCK_REALTIME, &now) == 0 &&
           Nanoseconds(now) - std::max(identity.modifiedNs, identity.changedNs) >= settleTime.count();
}

} // namespace tolvane
