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
#include "tester/program/TesterOptions.h"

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
// The testers hang on root hub ports 2, 3, ... of USB bus 1, behind this host
// controller, as a real tester's port path reads ("1-2").
constexpr const char* kHostController = "/sys/devices/pci0000:00/0000:00:14.0";
constexpr const char* kControllerPhys = "usb-0000:00:14.0";
constexpr unsigned kUsbBus = 1;
constexpr unsigned kFirstPort = 2;
constexpr unsigned kLastSortedPort = 9;  // "1-10" would sort before "1-2"
// With ports starting at 2 this allows 8 slots: 2 + 8 - 1 = 9.
static_assert(kFirstPort + kMaxTesters - 1 <= kLastSortedPort, "every slot's path must sort by slot");
constexpr unsigned kTesterInterface = 0;
constexpr unsigned kTesterConfiguration = 1;
constexpr unsigned kDeviceRelease = 0x0100;  // bcdDevice
constexpr unsigned kHidInterfaceClass = 3;
constexpr unsigned kFullSpeedMbps = 12;
constexpr std::uint64_t kWake = 1;
constexpr long kHandledByUs = 0;
// A hidraw write starts with a report ID byte even when, as here, the descriptor declares none.
constexpr std::size_t kReportIdBytes = 1;

} // namespace

struct HidrawBed::Node {
    HidrawBed* bed = nullptr;
    unsigned slot = 0;
    std::uint64_t plug = 0;
    std::atomic<bool> gone{false};
    // Set once the node is whole (its stream raw and known): a program may
    // open it from the moment it appears; until then its writes fail as to a
    // device not there yet (its ioctls are answered, they need no stream).
    std::atomic<bool> ready{false};
    std::atomic<bool> openDenied{false};
    int masterFd = -1;  // owned by the testbed
    std::string devnode;
    std::string sysUsb;        // the USB device on its port
    std::string sysInterface;  // its HID interface
    std::string sysHid;
    std::string sysHidraw;
    UMockdevIoctlBase* handler = nullptr;
};

// Lets the free function OnWrite reach the private Queue. It stands outside the unnamed namespaces
// because the friend declaration in HidrawBed names tolvane::tester::NodeAccess.
struct NodeAccess {
    static void Queue(HidrawBed& bed, const IncomingReport& report) { bed.Queue(report); }
};

namespace {

// Failures pass result -1 with an errno, successes the call's return value with error 0. Each path
// through the handlers must come here once, since the client's call waits for it.
void Complete(UMockdevIoctlClient* client, long result, int error)
{
    umockdev_ioctl_client_complete(client, result, error);
}

// Resolves the ioctl's pointer argument to `size` bytes of the client's memory.
UMockdevIoctlData* Argument(UMockdevIoctlClient* client, std::size_t size)
{
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    // Gives a local copy of the client's memory, which umockdev writes back when the request is
    // completed; so callers change data->data first and call Complete last. The caller owns the
    // returned reference.
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(argument, 0, size, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    // A short block is treated like an unreadable one, so callers can copy `size` bytes without a
    // check of their own; they answer nullptr with EFAULT.
    if (data != nullptr && static_cast<std::size_t>(data->data_len) < size) {
        g_object_unref(data);
        return nullptr;
    }
    return data;
}

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user)
{
    const auto* node = static_cast<const HidrawBed::Node*>(user);
    const gulong request = umockdev_ioctl_client_get_request(client);
    // The descriptor's size is answered whatever the node's state (not yet
    // ready, or its tester gone since it was opened): hidapi 0.13's
    // hid_open_path writes into the device it has just freed when this ioctl
    // fails, which would crash the program under test. Its writes say the
    // tester is gone.
    if (node->gone.load() && request != HIDIOCGRDESCSIZE) {
        Complete(client, -1, ENODEV);
        return TRUE;
    }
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
    if (node->gone.load() || !node->ready.load()) {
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

std::string Hex(unsigned value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", width, value);
    return text;
}

// A sysfs attribute line: the file ends with a line break, as the kernel's do
// (umockdev writes the escaped line break as one).
std::string Attribute(const char* name, const std::string& value) { return std::string("A: ") + name + "=" + value + "\\n\n"; }

// The tester as sysfs shows it, from its USB device down to the hidraw node,
// each record under the one before: what hidapi's enumeration and a port path
// lookup walk through.
std::string TesterRecords(const HidrawBed::Node& node, std::uint32_t serialNumber, unsigned minor)
{
    const std::string port = HidrawBed::PortPath(node.slot);
    const std::string portOnBus = port.substr(port.find('-') + 1);  // "2" of "1-2"
    const std::string serial = std::to_string(serialNumber);
    // Width 0 means no padding, so this reads "eb03/360/100", while the ID attributes below have
    // four digits each.
    const std::string usbProduct = Hex(kTesterVendorId, 0) + "/" + Hex(kTesterProductId, 0) + "/" + Hex(kDeviceRelease, 0);
    char hidId[64];
    std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", kTesterVendorId, kTesterProductId);
    const std::string descriptor = ToHex(kReportDescriptor.data(), kReportDescriptor.size());
    const std::string name = node.devnode.substr(std::strlen("/dev/"));
    const std::string hidName = node.sysHid.substr(node.sysHid.rfind('/') + 1);
    const auto path = [](const std::string& sysPath) { return "P: " + sysPath.substr(std::strlen("/sys")) + "\n"; };
    // One record per device, ended by a blank line. Each plug-in has a device number of its own,
    // plug + 1, so the first one gets 2.
    return path(node.sysUsb) +
           "E: SUBSYSTEM=usb\n"
           "E: DEVTYPE=usb_device\n"
           "E: DRIVER=usb\n"
           "E: PRODUCT=" + usbProduct + "\n" +
           "E: BUSNUM=" + Hex(kUsbBus, 3) + "\n" +
           Attribute("busnum", std::to_string(kUsbBus)) +
           Attribute("devnum", std::to_string(node.plug + 1)) +
           Attribute("devpath", portOnBus) +
           Attribute("idVendor", Hex(kTesterVendorId, 4)) +
           Attribute("idProduct", Hex(kTesterProductId, 4)) +
           Attribute("bcdDevice", Hex(kDeviceRelease, 4)) +
           Attribute("manufacturer", "Tolvane") +
           Attribute("product", "Tolvane virtual tester") +
           Attribute("serial", serial) +
           Attribute("speed", std::to_string(kFullSpeedMbps)) +
           "\n" +
           path(node.sysInterface) +
           "E: SUBSYSTEM=usb\n"
           "E: DEVTYPE=usb_interface\n"
           "E: DRIVER=usbhid\n"
           "E: PRODUCT=" + usbProduct + "\n" +
           "E: INTERFACE=" + std::to_string(kHidInterfaceClass) + "/0/0\n" +
           Attribute("bInterfaceNumber", Hex(kTesterInterface, 2)) +
           Attribute("bInterfaceClass", Hex(kHidInterfaceClass, 2)) +
           "\n" +
           path(node.sysHid) +
           "E: SUBSYSTEM=hid\n"
           "E: DRIVER=hid-generic\n"
           "E: HID_ID=" + hidId + "\n" +
           "E: HID_NAME=Tolvane virtual tester\n"
           "E: HID_PHYS=" + kControllerPhys + "-" + portOnBus + "/input" +
           std::to_string(kTesterInterface) + "\n" +
           "E: HID_UNIQ=" + serial + "\n" +
           "H: report_descriptor=" + descriptor + "\n"
           "\n" +
           path(node.sysHidraw) +
           "N: " + name + "\n" +
           "E: SUBSYSTEM=hidraw\n"
           "E: DEVNAME=" + node.devnode + "\n" +
           "E: MAJOR=" + std::to_string(kHidrawMajor) + "\n" +
           "E: MINOR=" + std::to_string(minor) + "\n" +
           Attribute("dev", std::to_string(kHidrawMajor) + ":" + std::to_string(minor)) +
           "L: device=../../../" + hidName + "\n";
}

// Bytes go through unchanged: no echo, no line editing, no flow control.
void MakeRaw(int fd)
{
    termios settings{};
    // A pty starts as a terminal and would alter or act on some byte values, such as 0x0D or 0x03,
    // inside a frame. On Linux, settings made through the master end apply to the end that the
    // client opens.
    if (tcgetattr(fd, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(fd, TCSANOW, &settings);
    }
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    // A full pty then makes write() in SendReport fail at once and does not block the main loop.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

HidrawBed::HidrawBed()
{
    testbed_ = umockdev_testbed_new();
    // Non-blocking, because TakeReports reads it even if nothing was counted. Failures here and
    // above are only seen through Ready().
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HidrawBed::~HidrawBed()
{
    // Teardown order matters. First every node answers ENODEV, then the testbed stops the thread
    // that uses nodes, handlers and wakeFd_, and only after that are the handlers released and the
    // descriptor closed.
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
    const std::string port = PortPath(slot);
    node->devnode = "/dev/hidraw" + std::to_string(minor);
    node->sysUsb = std::string(kHostController) + "/usb" + std::to_string(kUsbBus) + "/" + port;
    node->sysInterface = node->sysUsb + "/" + port + ":" + std::to_string(kTesterConfiguration) + "." +
                         std::to_string(kTesterInterface);
    node->sysHid = node->sysInterface + "/" + hidName;
    node->sysHidraw = node->sysHid + "/hidraw/hidraw" + std::to_string(minor);
    node->openDenied.store(openDenied_[slot]);

    // Kept from here on: umockdev's thread may call its handlers until the end.
    Node* added = nodes_.emplace_back(std::move(node)).get();
    // The handlers listen before the node appears: a program that opens it
    // at once (a poll while the tester restarts) is never ended by the
    // emulation for finding no handler behind it.
    added->handler = umockdev_ioctl_base_new();
    g_signal_connect(added->handler, "handle-ioctl", G_CALLBACK(OnIoctl), added);
    g_signal_connect(added->handler, "handle-write", G_CALLBACK(OnWrite), added);
    GError* failure = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, added->devnode.c_str(), added->handler, &failure)) {
        error = failure != nullptr ? failure->message : "no handler for " + added->devnode;
        g_clear_error(&failure);
        added->gone.store(true);
        return false;
    }
    if (!umockdev_testbed_add_from_string(testbed_, TesterRecords(*added, serialNumber, minor).c_str(), &failure)) {
        error = failure != nullptr ? failure->message : "cannot add the device";
        g_clear_error(&failure);
        added->gone.store(true);
        return false;
    }
    added->masterFd = umockdev_testbed_get_dev_fd(testbed_, added->devnode.c_str());
    if (added->masterFd < 0) {
        error = "no stream behind " + added->devnode;
        added->gone.store(true);
        RemoveFromSysfs(*added);
        return false;
    }
    MakeRaw(added->masterFd);
    added->ready.store(true);
    current_[slot] = added;
    return true;
}

void HidrawBed::Unplug(unsigned slot)
{
    if (!Plugged(slot)) {
        return;
    }
    Node* node = current_[slot];
    // Done before the sysfs entries go, so a client that sees the device missing already gets
    // ENODEV from an old handle. The Node itself stays in nodes_.
    node->gone.store(true);
    RemoveFromSysfs(*node);
    current_[slot] = nullptr;
}

void HidrawBed::DenyOpen(unsigned slot, bool denied)
{
    if (openDenied_.size() <= slot) {
        current_.resize(slot + 1, nullptr);
        openDenied_.resize(slot + 1, false);
    }
    // Remembered for later plug-ins; a node that is plugged now gets it directly below.
    openDenied_[slot] = denied;
    if (current_[slot] != nullptr) {
        current_[slot]->openDenied.store(denied);
    }
}

void HidrawBed::RemoveFromSysfs(const Node& node)
{
    // Children first, as the kernel takes a device off the bus.
    for (const std::string* device : {&node.sysHidraw, &node.sysHid, &node.sysInterface, &node.sysUsb}) {
        umockdev_testbed_remove_device(testbed_, device->c_str());
    }
}

std::string HidrawBed::PortPath(unsigned slot)
{
    return std::to_string(kUsbBus) + "-" + std::to_string(kFirstPort + slot);
}

bool HidrawBed::Plugged(unsigned slot) const { return slot < current_.size() && current_[slot] != nullptr; }

std::uint64_t HidrawBed::CurrentPlug(unsigned slot) const { return Plugged(slot) ? current_[slot]->plug : 0; }

std::string HidrawBed::NodePath(unsigned slot) const { return Plugged(slot) ? current_[slot]->devnode : ""; }

bool HidrawBed::SendReport(std::uint64_t plug, const Frame& report)
{
    // Refuses the 0 that CurrentPlug gives for an empty slot. Nodes that have left the bus are
    // still accepted.
    if (plug == 0 || plug > nodes_.size()) {
        return false;
    }
    const ssize_t written = write(nodes_[plug - 1]->masterFd, report.data(), report.size());
    return written == static_cast<ssize_t>(report.size());
}

// Runs on umockdev's thread. The report goes in before the wake-up, so the main thread finds it
// when the eventfd becomes readable.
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
    // One read resets the counter, however many reports it counted. It comes before the swap: the
    // other way round, a report queued between the two would lose its wake-up and lie there until
    // the next one. In this order the worst case is a wake-up that finds an empty queue.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &count, sizeof count);
    std::lock_guard<std::mutex> lock(queueMutex_);
    std::vector<IncomingReport> taken;
    taken.swap(queue_);
    return taken;
}

} // namespace tolvane::tester
