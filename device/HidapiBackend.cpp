// The product's HidBackend: hidapi on the hidraw driver. The only hidapi user.
//
// Each device object on one thread, as the device object is; several device
// objects (one per tester session) may run on threads of their own at once.
// hid_init runs once when the first backend is made; hid_exit when the last
// one goes.

#include <hidapi.h>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/FileDescriptor.h"
#include "device/HidBackend.h"
#include "device/NodeLock.h"
#include "device/UsbPort.h"

namespace tolvane {

namespace {

// Longest input report we expect to see while draining, and how many reports a
// drain discards at most: a device that keeps sending must not hold the worker.
constexpr std::size_t kDrainBufferSize = 256;
constexpr int kMaxDrainedReports = 64;
constexpr int kNoWait = 0;

std::mutex libraryMutex;  // guards libraryUsers and hid_init/hid_exit
int libraryUsers = 0;
// hidapi keeps the error of calls without a device (enumerating, opening) in
// one process-wide string that each such call frees and replaces: sessions on
// several threads take turns at them. Reads and writes keep their errors on
// their device and need no turn. These two locks are process-wide because
// what they guard is hidapi's own process-wide state, not a run's: every
// run's session goes through them.
std::mutex globalCallsMutex;  // guards hidapi's process-wide error: hid_enumerate, hid_open_path

// errno after a failed hidapi call; a failure that left errno alone has no
// known reason.
int ErrorAfterFailure(int fallback)
{
    return errno != 0 ? errno : fallback;
}

// hid_open_path (0.13) writes into the device it has just freed when the node
// opens but refuses the report-descriptor-size query, as a node does whose
// tester is leaving. The node is asked first, so such a node is turned away
// here with the same errno; only a tester leaving between the two asks can
// still reach that path. 0 when the node answered.
int DescriptorQueryRefused(const std::string& path)
{
    const FileDescriptor node(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!node.IsOpen()) {
        return ErrorAfterFailure(EIO);
    }
    int descriptorSize = 0;
    return ::ioctl(node.Get(), HIDIOCGRDESCSIZE, &descriptorSize) < 0 ? ErrorAfterFailure(EIO) : 0;
}

// Printable ASCII only: anything else is no serial a selector could name.
std::optional<std::string> AsciiText(const wchar_t* text)
{
    constexpr wchar_t kFirstPrintable = 0x21, kLastPrintable = 0x7E;
    if (text == nullptr || *text == L'\0') {
        return std::nullopt;
    }
    std::string narrow;
    for (; *text != L'\0'; ++text) {
        if (*text < kFirstPrintable || *text > kLastPrintable) {
            return std::nullopt;
        }
        narrow += static_cast<char>(*text);
    }
    return narrow;
}

class HidapiConnection final : public HidConnection {
public:
    explicit HidapiConnection(hid_device* device) : device_(device) {}
    // Closing takes its turn with the opens: a node closed on one thread while
    // another opens one is no case worth proving safe in every layer below.
    ~HidapiConnection() override
    {
        const std::lock_guard<std::mutex> turn(globalCallsMutex);
        hid_close(device_);
    }
    HidapiConnection(const HidapiConnection&) = delete;
    HidapiConnection& operator=(const HidapiConnection&) = delete;

    // hidraw has no write time limit of its own and hidapi offers none: the
    // write blocks until the kernel has handed the report to the device, which
    // the USB core bounds by its control/interrupt transfer timeout (5 s).
    // timeoutMs cannot be enforced closer than that here.
    int Write(const std::uint8_t* report, std::size_t length, int /*timeoutMs*/) override
    {
        errno = 0;
        const int written = hid_write(device_, report, length);
        lastError_ = written < 0 ? ErrorAfterFailure(EIO) : 0;
        return written;
    }

    int Read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override
    {
        errno = 0;
        const int read = hid_read_timeout(device_, report, capacity, timeoutMs);
        // hidapi reports a hang-up from poll() as -1 without errno: the device
        // is gone.
        lastError_ = read < 0 ? ErrorAfterFailure(ENODEV) : 0;
        return read;
    }

    void DrainInput() override
    {
        std::uint8_t discarded[kDrainBufferSize];
        for (int i = 0; i < kMaxDrainedReports; ++i) {
            if (hid_read_timeout(device_, discarded, sizeof discarded, kNoWait) <= 0) {
                return;
            }
        }
    }

    int LastError() const override { return lastError_; }

private:
    hid_device* device_;
    int lastError_ = 0;
};

// The hidraw node locked for this program (see device/NodeLock.h).
class NodeClaim final : public HidClaim {
public:
    explicit NodeClaim(std::unique_ptr<NodeLock> lock) : lock_(std::move(lock)) {}
    bool Covers(const std::string& path) const override { return lock_->IsNodeAt(path); }
    // hidraw: the kernel takes the node away with its device.
    bool NodeStillThere(const std::string& path) const override { return lock_->IsNodeAt(path); }

private:
    std::unique_ptr<NodeLock> lock_;
};

class HidapiBackend final : public HidBackend {
public:
    HidapiBackend()
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (libraryUsers++ == 0) {
            hid_init();
        }
    }

    ~HidapiBackend() override
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (--libraryUsers == 0) {
            hid_exit();
        }
    }

    HidapiBackend(const HidapiBackend&) = delete;
    HidapiBackend& operator=(const HidapiBackend&) = delete;

    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        std::vector<HidInterfaceInfo> found;
        std::set<std::string> paths;  // hidapi lists an interface once per top-level usage
        const std::lock_guard<std::mutex> turn(globalCallsMutex);
        hid_device_info* list = hid_enumerate(vendorId, productId);
        for (const hid_device_info* entry = list; entry != nullptr; entry = entry->next) {
            if (entry->path == nullptr || !paths.insert(entry->path).second) {
                continue;
            }
            found.push_back({entry->path, entry->vendor_id, entry->product_id, UsbPortOfNode(entry->path),
                             AsciiText(entry->serial_number)});
        }
        hid_free_enumeration(list);
        return found;
    }

    // hid_open_path leaves the errno of the failed open() (EACCES without the
    // udev rule, ENOENT when the node went away) or of its one ioctl.
    std::unique_ptr<HidConnection> Open(const std::string& path, int* error) override
    {
        std::unique_lock<std::mutex> turn(globalCallsMutex);
        errno = 0;
        const int refused = DescriptorQueryRefused(path);
        hid_device* device = refused == 0 ? hid_open_path(path.c_str()) : nullptr;
        const int openError = refused != 0 ? refused : device == nullptr ? ErrorAfterFailure(EIO) : 0;
        turn.unlock();
        if (error != nullptr) {
            *error = openError;
        }
        if (device == nullptr) {
            return nullptr;
        }
        return std::make_unique<HidapiConnection>(device);
    }

    // hidapi's paths are the hidraw nodes themselves.
    HidClaimResult Claim(const std::string& path) override
    {
        NodeLockResult taken = NodeLock::Take(path);
        HidClaimResult result;
        result.heldBy = std::move(taken.heldBy);
        result.error = taken.error;
        if (taken.lock) {
            result.claim = std::make_unique<NodeClaim>(std::move(taken.lock));
        }
        return result;
    }

    std::optional<TesterHolder> HeldBy(const std::string& path) override { return NodeHolder(path); }
};

} // namespace

std::unique_ptr<HidBackend> MakeHidapiBackend() { return std::make_unique<HidapiBackend>(); }

} // namespace tolvane
