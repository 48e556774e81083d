#include "servicelog/ReportName.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/SystemReason.h"

namespace tolvane {

namespace {
constexpr const char* kReportNameFormat = "/Druckbericht%02u.txt";
constexpr std::size_t kReportNameCapacity = 32;
// O_EXCL fails on anything that exists, links included; O_NOFOLLOW and
// O_NONBLOCK make sure no open ever follows a link or waits on a pipe.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
constexpr mode_t kCreateMode = 0666;  // narrowed by the umask, as any new file
} // namespace

std::string ReportPath(const std::string& folder, unsigned number)
{
    std::array<char, kReportNameCapacity> name{};
    const int length = std::snprintf(name.data(), name.size(), kReportNameFormat, number % kReportNumberCount);
    return folder + std::string(name.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

ReportName CreateReportFile(const std::string& folder, const std::function<bool()>& keepRunning)
{
    for (unsigned number = 0; number < kReportNumberCount; ++number) {
        std::string path = ReportPath(folder, number);
        FileDescriptor file(::open(path.c_str(), kCreateFlags, kCreateMode));
        if (file.IsOpen()) {
            return {ReportNameOutcome::Created, std::move(path), std::move(file), {}};
        }
        if (errno != EEXIST && errno != ELOOP) {
            // A missing or read-only folder, no room for a new entry: the
            // next number would meet the same.
            return {ReportNameOutcome::NoneFree, {}, {}, SystemReason(errno)};
        }
        if (!keepRunning()) {
            return {ReportNameOutcome::Stopped, {}, {}, {}};
        }
    }
    return {ReportNameOutcome::NoneFree, {}, {}, {}};
}

} // namespace tolvane
