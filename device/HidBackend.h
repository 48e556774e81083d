#pragma once
// The one seam between the device object and a HID implementation. The product
// uses hidapi (HidapiBackend); in-process tests put the virtual tester behind
// the same interface, so nothing above it knows which one runs.
//
// Each device object calls it from its own thread; several device objects
// (one per tester session) may call one backend at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/TesterHolder.h"

namespace tolvane {

struct HidInterfaceInfo {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // The USB port path of the device ("1-2.3"); nothing where unknown.
    std::optional<std::string> port;
    // The serial number string of the USB device descriptor, where it has one
    // of printable ASCII; nothing otherwise. Read without opening the device.
    std::optional<std::string> usbSerial;
};

// One open HID device.
class HidConnection {
public:
    virtual ~HidConnection() = default;
    // Writes one output report (report ID first). Returns the bytes written or
    // -1 on failure; LastError() then says why.
    virtual int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) = 0;
    // Reads one input report as the device sent it: the tester's reports carry
    // no report ID, so that is the bare 64-byte frame. Returns the bytes read
    // (> 0), 0 when nothing came within timeoutMs, -1 on failure.
    virtual int Read(std::uint8_t* report, std::size_t capacity, int timeoutMs) = 0;
    // Discards input reports that are already waiting (late replies).
    virtual void DrainInput() = 0;
    // The system error number of the last failure (errno style), 0 when unknown.
    virtual int LastError() const = 0;
};

// This program's hold on one interface: while it lasts no other program talks
// to that tester. Let go when destroyed.
class HidClaim {
public:
    virtual ~HidClaim() = default;
    // Still a hold on the interface now at path (not on one that was there
    // before under the same name).
    virtual bool Covers(const std::string& path) const = 0;
    // The node held is still at path, so its tester is attached, whatever a
    // scan lists; false where the claim cannot tell (then the scan decides).
    virtual bool NodeStillThere(const std::string& /*path*/) const { return false; }
};

struct HidClaimResult {
    std::unique_ptr<HidClaim> claim;     // set when claimed
    std::optional<TesterHolder> heldBy;  // set when another program holds it
    int error = 0;                       // otherwise: why it could not be claimed (errno style)
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Present interfaces with this vendor and product, in enumeration order.
    virtual std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) = 0;
    // Opens one interface; nullptr on failure, with the error number in *error.
    virtual std::unique_ptr<HidConnection> Open(const std::string& path, int* error) = 0;
    // Claims an interface for this program alone, without waiting. The default
    // claims it always: for backends whose devices no other program can reach.
    virtual HidClaimResult Claim(const std::string& path);
    // Who holds an interface now, found without claiming it (so nobody who
    // claims it meanwhile is turned away); nothing when it is free or its
    // holder cannot be told. The default: nobody, as with Claim's default.
    virtual std::optional<TesterHolder> HeldBy(const std::string& /*path*/) { return std::nullopt; }
};

// The hidapi implementation (hid_init once, hid_exit when the last one goes).
std::unique_ptr<HidBackend> MakeHidapiBackend();

} // namespace tolvane
