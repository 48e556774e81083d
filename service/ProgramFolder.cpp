#include "service/ProgramFolder.h"

#include <array>

#include <unistd.h>

namespace tolvane {

namespace {
constexpr char kPathSeparator = '/';
constexpr const char* kOwnExecutableLink = "/proc/self/exe";
} // namespace

std::string ProgramFolderOf(std::string_view executablePath)
{
    const std::string_view path = executablePath.substr(0, kMaxProgramFolderLength);
    const std::size_t separator = path.rfind(kPathSeparator);
    if (separator == std::string_view::npos) {
        return {};
    }
    return std::string(path.substr(0, separator + 1));
}

std::string OwnProgramFolder()
{
    std::array<char, kMaxProgramFolderLength> path{};
    // readlink adds no end mark and cuts a longer path to the buffer's size.
    const ssize_t length = ::readlink(kOwnExecutableLink, path.data(), path.size());
    return length > 0 ? ProgramFolderOf(std::string_view(path.data(), static_cast<std::size_t>(length))) : std::string();
}

} // namespace tolvane
