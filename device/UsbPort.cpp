#include "device/UsbPort.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string_view>

namespace tolvane {

namespace {

constexpr std::string_view kDevFolder = "/dev/";
constexpr std::string_view kHidrawPrefix = "hidraw";
constexpr const char* kHidrawClass = "/sys/class/hidraw";
constexpr std::string_view kUsbDeviceLine = "DEVTYPE=usb_device";
// A uevent file is a few hundred bytes; more than this is read no further.
constexpr std::size_t kUeventLimit = 4096;
// Directories walked up from the node at most (sysfs nests a USB device a few
// levels above its hidraw node; a hub chain adds one level per hub).
constexpr int kMaxLevels = 24;

// "hidraw" followed by digits only: nothing else is looked up in sysfs.
bool IsHidrawName(std::string_view name)
{
    if (name.size() <= kHidrawPrefix.size() || name.substr(0, kHidrawPrefix.size()) != kHidrawPrefix) {
        return false;
    }
    for (const char c : name.substr(kHidrawPrefix.size())) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Whether the directory's uevent says it is a USB device (not an interface,
// not a hub's root).
bool IsUsbDevice(const std::filesystem::path& directory)
{
    const int fd = open((directory / "uevent").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    std::array<char, kUeventLimit> buffer{};
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    close(fd);
    if (got <= 0) {
        return false;
    }
    std::string_view text(buffer.data(), static_cast<std::size_t>(got));
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (text.substr(0, end) == kUsbDeviceLine) {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return false;
}

} // namespace

std::optional<std::string> UsbPortOfNode(const std::string& node)
{
    const std::string_view path(node);
    if (path.substr(0, kDevFolder.size()) != kDevFolder || !IsHidrawName(path.substr(kDevFolder.size()))) {
        return std::nullopt;
    }
    std::error_code error;
    std::filesystem::path device =
        std::filesystem::canonical(std::filesystem::path(kHidrawClass) / path.substr(kDevFolder.size()), error);
    for (int level = 0; !error && level < kMaxLevels && device.has_relative_path(); ++level) {
        if (IsUsbDevice(device)) {
            return device.filename().string();
        }
        device = device.parent_path();
    }
    return std::nullopt;
}

} // namespace tolvane
