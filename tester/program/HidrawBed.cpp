#include "tester/program/HidrawBed.h"

#include <umockdev.h>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/CHidDevice.h"
#include "tester/program/ControlCommands.h"

namespace tolvane::tester {

namespace {

// The tester's report descriptor: vendor page, one 64-byte input report and
// one 64-byte output report, no report IDs.
constexpr std::array<std::uint8_t, 25> kReportDescriptor = {
    0x06, 0x00, 0xFF,  // Usage Page (Vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

constexpr unsigned kHidrawMajor = 240;  // any character major; umockdev only reports it
constexpr std::uint64_t kWake = 1;
constexpr long kHandledByUs = 0;
constexpr std::size_t kReportIdBytes = 1;

} // namespace

struct HidrawBed::Node {
    HidrawBed* bed = nullptr;
    unsigned slot = 0;
    std::uint64_t plug = 0;
    std::atomic<bool> gone{false};
    std::atomic<bool> openDenied{false};
    int masterFd = -1;  // owned by the testbed
    std::string devnode;
    std::string sysHid;
    std::string sysHidraw;
    UMockdevIoctlBase* handler = nullptr;
};

struct NodeAccess {
    static void Queue(HidrawBed& bed, const IncomingReport& report) { bed.Queue(report); }
};

namespace {

void Complete(UMockdevIoctlClient* client, long result, int error)
{
    umockdev_ioctl_client_complete(client, result, error);
}

// Resolves the ioctl's pointer argument to `size` bytes of the client's memory.
UMockdevIoctlData* Argument(UMockdevIoctlClient* client, std::size_t size)
{
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(argument, 0, size, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    if (data != nullptr && static_cast<std::size_t>(data->data_len) < size) {
        g_object_unref(data);
        return nullptr;
    }
    return data;
}

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user)
{
    const auto* node = static_cast<const HidrawBed::Node*>(user);
    if (node->gone.load()) {
        Complete(client, -1, ENODEV);
        return TRUE;
    }
    const gulong request = umockdev_ioctl_client_get_request(client);
    if (node->openDenied.load()) {
        Complete(client, -1, EACCES);
    } else if (request == HIDIOCGRDESCSIZE) {
        UMockdevIoctlData* data = Argument(client, sizeof(int));
        if (data == nullptr) {
            Complete(client, -1, EFAULT);
            return TRUE;
        }
        const int size = static_cast<int>(kReportDescriptor.size());
        std::memcpy(data->data, &size, sizeof size);
        g_object_unref(data);
        Complete(client, kHandledByUs, 0);
    } else if (request == HIDIOCGRDESC) {
        UMockdevIoctlData* data = Argument(client, sizeof(hidraw_report_descriptor));
        if (data == nullptr) {
            Complete(client, -1, EFAULT);
            return TRUE;
        }
        hidraw_report_descriptor descriptor{};
        std::memcpy(&descriptor, data->data, sizeof descriptor);
        if (descriptor.size > HID_MAX_DESCRIPTOR_SIZE) {
            g_object_unref(data);
            Complete(client, -1, EINVAL);
            return TRUE;
        }
        const std::size_t copied = std::min<std::size_t>(descriptor.size, kReportDescriptor.size());
        std::memcpy(descriptor.value, kReportDescriptor.data(), copied);
        std::memcpy(data->data, &descriptor, sizeof descriptor);
        g_object_unref(data);
        Complete(client, kHandledByUs, 0);
    } else if (request == HIDIOCGRAWINFO) {
        UMockdevIoctlData* data = Argument(client, sizeof(hidraw_devinfo));
        if (data == nullptr) {
            Complete(client, -1, EFAULT);
            return TRUE;
        }
        hidraw_devinfo info{};
        info.bustype = BUS_USB;
        info.vendor = static_cast<__s16>(kTesterVendorId);
        info.product = static_cast<__s16>(kTesterProductId);
        std::memcpy(data->data, &info, sizeof info);
        g_object_unref(data);
        Complete(client, kHandledByUs, 0);
    } else {
        Complete(client, -1, ENOTTY);
    }
    return TRUE;
}

// One write() is one output report: report ID, then the frame.
gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user)
{
    auto* node = static_cast<HidrawBed::Node*>(user);
    if (node->gone.load()) {
        Complete(client, -1, ENODEV);
        return TRUE;
    }
    const UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
    const std::size_t length = data->data_len > 0 ? static_cast<std::size_t>(data->data_len) : 0;
    if (length <= kReportIdBytes) {
        Complete(client, -1, EINVAL);
        return TRUE;
    }
    IncomingReport report;
    report.slot = node->slot;
    report.plug = node->plug;
    std::copy_n(data->data + kReportIdBytes, std::min(length - kReportIdBytes, report.frame.size()),
                report.frame.begin());
    NodeAccess::Queue(*node->bed, report);
    Complete(client, static_cast<long>(length), 0);
    return TRUE;
}

std::string HidRecord(const HidrawBed::Node& node, std::uint32_t serialNumber, unsigned minor)
{
    char hidId[64];
    std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", kTesterVendorId, kTesterProductId);
    const std::string descriptor = ToHex(kReportDescriptor.data(), kReportDescriptor.size());
    const std::string name = node.devnode.substr(std::strlen("/dev/"));
    const std::string hidName = node.sysHid.substr(node.sysHid.rfind('/') + 1);
    return "P: " + node.sysHid.substr(std::strlen("/sys")) + "\n" +
           "E: SUBSYSTEM=hid\n"
           "E: DRIVER=hid-generic\n"
           "E: HID_ID=" + hidId + "\n" +
           "E: HID_NAME=Tolvane virtual tester\n"
           "E: HID_PHYS=tolvane-tester/slot" + std::to_string(node.slot) + "\n" +
           "E: HID_UNIQ=" + std::to_string(serialNumber) + "\n" +
           "H: report_descriptor=" + descriptor + "\n"
           "\n"
           "P: " + node.sysHidraw.substr(std::strlen("/sys")) + "\n" +
           "N: " + name + "\n" +
           "E: SUBSYSTEM=hidraw\n"
           "E: DEVNAME=" + node.devnode + "\n" +
           "E: MAJOR=" + std::to_string(kHidrawMajor) + "\n" +
           "E: MINOR=" + std::to_string(minor) + "\n" +
           "A: dev=" + std::to_string(kHidrawMajor) + ":" + std::to_string(minor) + "\n" +
           "L: device=../../../" + hidName + "\n";
}

// Bytes go through unchanged: no echo, no line editing, no flow control.
void MakeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(fd, TCSANOW, &settings);
    }
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

HidrawBed::HidrawBed()
{
    testbed_ = umockdev_testbed_new();
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HidrawBed::~HidrawBed()
{
    for (auto& node : nodes_) {
        node->gone.store(true);
    }
    if (testbed_ != nullptr) {
        g_object_unref(testbed_);  // stops umockdev's thread, removes the testbed
    }
    for (auto& node : nodes_) {
        if (node->handler != nullptr) {
            g_object_unref(node->handler);
        }
    }
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

std::string HidrawBed::RootDir() const
{
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    std::string text = root != nullptr ? root : "";
    g_free(root);
    return text;
}

bool HidrawBed::Plug(unsigned slot, std::uint32_t serialNumber, std::string& error)
{
    if (Plugged(slot)) {
        return true;
    }
    if (current_.size() <= slot) {
        current_.resize(slot + 1, nullptr);
        openDenied_.resize(slot + 1, false);
    }
    const unsigned minor = static_cast<unsigned>(plugs_);
    auto node = std::make_unique<Node>();
    node->bed = this;
    node->slot = slot;
    node->plug = ++plugs_;
    char hidName[32];
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", kTesterVendorId, kTesterProductId,
                  static_cast<unsigned>(node->plug));
    node->devnode = "/dev/hidraw" + std::to_string(minor);
    node->sysHid = "/sys/devices/virtual/tolvane/slot" + std::to_string(slot) + "/" + hidName;
    node->sysHidraw = node->sysHid + "/hidraw/hidraw" + std::to_string(minor);
    node->openDenied.store(openDenied_[slot]);

    // Kept from here on: umockdev's thread may call its handlers until the end.
    Node* added = nodes_.emplace_back(std::move(node)).get();
    GError* failure = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, HidRecord(*added, serialNumber, minor).c_str(), &failure)) {
        error = failure != nullptr ? failure->message : "cannot add the device";
        g_clear_error(&failure);
        added->gone.store(true);
        return false;
    }
    added->masterFd = umockdev_testbed_get_dev_fd(testbed_, added->devnode.c_str());
    added->handler = umockdev_ioctl_base_new();
    g_signal_connect(added->handler, "handle-ioctl", G_CALLBACK(OnIoctl), added);
    g_signal_connect(added->handler, "handle-write", G_CALLBACK(OnWrite), added);
    if (added->masterFd < 0 ||
        !umockdev_testbed_attach_ioctl(testbed_, added->devnode.c_str(), added->handler, &failure)) {
        error = failure != nullptr ? failure->message : "no stream behind " + added->devnode;
        g_clear_error(&failure);
        added->gone.store(true);
        umockdev_testbed_remove_device(testbed_, added->sysHidraw.c_str());
        umockdev_testbed_remove_device(testbed_, added->sysHid.c_str());
        return false;
    }
    MakeRaw(added->masterFd);
    current_[slot] = added;
    return true;
}

void HidrawBed::Unplug(unsigned slot)
{
    if (!Plugged(slot)) {
        return;
    }
    Node* node = current_[slot];
    node->gone.store(true);
    umockdev_testbed_remove_device(testbed_, node->sysHidraw.c_str());
    umockdev_testbed_remove_device(testbed_, node->sysHid.c_str());
    current_[slot] = nullptr;
}

void HidrawBed::DenyOpen(unsigned slot, bool denied)
{
    if (openDenied_.size() <= slot) {
        current_.resize(slot + 1, nullptr);
        openDenied_.resize(slot + 1, false);
    }
    openDenied_[slot] = denied;
    if (current_[slot] != nullptr) {
        current_[slot]->openDenied.store(denied);
    }
}

bool HidrawBed::Plugged(unsigned slot) const { return slot < current_.size() && current_[slot] != nullptr; }

std::uint64_t HidrawBed::CurrentPlug(unsigned slot) const { return Plugged(slot) ? current_[slot]->plug : 0; }

std::string HidrawBed::NodePath(unsigned slot) const { return Plugged(slot) ? current_[slot]->devnode : ""; }

bool HidrawBed::SendReport(std::uint64_t plug, const Frame& report)
{
    if (plug == 0 || plug > nodes_.size()) {
        return false;
    }
    const ssize_t written = write(nodes_[plug - 1]->masterFd, report.data(), report.size());
    return written == static_cast<ssize_t>(report.size());
}

void HidrawBed::Queue(const IncomingReport& report)
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.push_back(report);
    }
    const std::uint64_t wake = kWake;
    [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &wake, sizeof wake);
}

std::vector<IncomingReport> HidrawBed::TakeReports()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &count, sizeof count);
    std::lock_guard<std::mutex> lock(queueMutex_);
    std::vector<IncomingReport> taken;
    taken.swap(queue_);
    return taken;
}

} // namespace tolvane::tester
