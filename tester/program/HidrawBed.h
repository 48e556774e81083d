#pragma once
// Emulated hidraw nodes of the tester (vendor 0xEB03, product 0x0360) in a
// umockdev testbed, as hidapi's hidraw backend sees them: a hidraw device under
// a hid parent whose uevent carries HID_ID, HID_NAME and HID_UNIQ (the serial
// number) and which has a report_descriptor, and a /dev node that answers the
// descriptor ioctls. Each slot is a USB device of its own on a root hub port of
// its own (slot 0 on port 1-2, slot 1 on 1-3, ...; PortPath), with its HID
// interface between it and the hid device, as sysfs shows a real tester:
//   /sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:EB03:0360.0001/hidraw/hidraw0
//
// The node is a pty underneath. The client's writes never reach it: they come
// in whole through umockdev's write emulation (one report per write), so no
// report is split or merged. Replies go into the pty, where the client's
// poll() and read() find them, one 64-byte report per read.
//
// Each plug-in of a tester gets a new node name and sysfs entry, like a
// re-enumerated USB device, on the slot's port; sysfs paths are ordered by
// slot (so at most 8 slots, ports 2 to 9), so tester 0 always comes first in
// enumeration. A node that was unplugged stays answered for
// clients that still hold it open: writes and ioctls fail with ENODEV, as on a
// disconnected hidraw device (its pty gives no hang-up, so a read only times
// out).
//
// No uevents are sent: umockdev can only send them from a process that runs
// under its preload library, and hidapi does not listen for them.
//
// Main thread only, except the ioctl/write handlers, which umockdev runs on
// its own thread and which only queue reports and answer from fixed data.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tester/VirtualTester.h"

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace tolvane::tester {

struct IncomingReport {
    unsigned slot = 0;
    std::uint64_t plug = 0;  // which plug-in of the slot the client wrote to
    Frame frame{};
};

class HidrawBed {
public:
    // Makes the testbed; it sets UMOCKDEV_DIR in this process's environment.
    HidrawBed();
    ~HidrawBed();
    HidrawBed(const HidrawBed&) = delete;
    HidrawBed& operator=(const HidrawBed&) = delete;

    bool Ready() const { return testbed_ != nullptr && wakeFd_ >= 0; }
    std::string RootDir() const;

    // Puts a node for the slot on the bus; false (and error) when umockdev
    // refused. Nothing happens when the slot is plugged already.
    bool Plug(unsigned slot, std::uint32_t serialNumber, std::string& error);
    void Unplug(unsigned slot);
    bool Plugged(unsigned slot) const;
    // Opening the slot's nodes fails with EACCES, as without the udev rule that
    // gives the user access (emulated in the descriptor ioctl that
    // hid_open_path issues, so it works for root too). Kept across plug-ins.
    void DenyOpen(unsigned slot, bool denied);
    std::uint64_t CurrentPlug(unsigned slot) const;  // 0 while unplugged
    std::string NodePath(unsigned slot) const;       // empty while unplugged

    // One input report to the clients of a plug-in's node, also after it left
    // the bus (a reply written just before); dropped when the client lets too
    // many pile up (like a HID driver's report queue). Whoever reads first gets
    // it: unlike hidraw, two openers of one node do not each get a copy.
    bool SendReport(std::uint64_t plug, const Frame& report);

    // The slot's USB port path as sysfs names its USB device ("1-2"), the same
    // for every plug-in of the slot.
    static std::string PortPath(unsigned slot);

    // Readable when reports came in; TakeReports empties it.
    int WakeFd() const { return wakeFd_; }
    std::vector<IncomingReport> TakeReports();

    struct Node;  // one plug-in; shared with umockdev's thread

private:
    friend struct NodeAccess;
    void Queue(const IncomingReport& report);
    void RemoveFromSysfs(const Node& node);

    UMockdevTestbed* testbed_ = nullptr;
    int wakeFd_ = -1;
    std::uint64_t plugs_ = 0;  // plug-ins so far; names the nodes
    std::vector<std::unique_ptr<Node>> nodes_;  // every plug-in, kept for clients that still hold one
    std::vector<Node*> current_;                // per slot, nullptr while unplugged
    std::vector<bool> openDenied_;              // per slot

    std::mutex queueMutex_;  // guards queue_
    std::vector<IncomingReport> queue_;
};

} // namespace tolvane::tester
