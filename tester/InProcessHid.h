#pragma once
// A HidBackend that puts virtual testers in-process: enumeration lists the
// testers that are on the bus, a write hands the request to the model and a
// read returns its reply at once (or "nothing within the time limit" at once,
// so no test waits out a real time limit).
//
// Reads of a tester that has left the bus fail (-1, ENODEV) once no reply is
// waiting; a reply given just before leaving (RestartDevice) still arrives.
// Same thread rules as the device object: one caller at a time.

#include <cstddef>
#include <memory>
#include <vector>

#include "device/HidBackend.h"
#include "tester/VirtualTester.h"

namespace tolvane::tester {

class InProcessHid : public HidBackend {
public:
    // Testers in enumeration order; they must outlive the backend.
    void Attach(VirtualTester& tester);
    // Other devices of the same vendor but another product are not listed by
    // vendor+product enumeration; this adds a tester-vendor device that cannot
    // be opened (permission denied) for the udev hint. It takes its place in
    // the enumeration order among the testers.
    void AttachUnopenable();

    // Lists, for the tester's vendor and product, every unopenable device and
    // every attached tester that is present, asking each tester OnDiscovery()
    // once.
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidConnection> Open(const std::string& path, int* error) override;

    // Connections open now.
    int OpenConnections() const;
    // How often Open was asked for this tester.
    unsigned TimesOpened(const VirtualTester& tester) const;
    // The time limits the last write and read were given (-1: none yet).
    int LastWriteTimeoutMs() const;
    int LastReadTimeoutMs() const;

    // Shared with the connections, which may outlive a backend that is reset.
    struct Record {
        int openConnections = 0;
        int lastWriteTimeoutMs = -1;
        int lastReadTimeoutMs = -1;
    };

private:
    struct Entry {
        VirtualTester* tester = nullptr;  // nullptr: the unopenable device
        unsigned opens = 0;
    };
    std::vector<Entry> entries_;
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

} // namespace tolvane::tester
