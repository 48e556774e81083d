#pragma once
// A HidBackend that puts virtual testers in-process: enumeration lists the
// testers that are on the bus, a write hands the request to the model and a
// read returns its reply at once (or "nothing within the time limit" at once,
// so no test waits out a real time limit).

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
    // be opened (permission denied) for the udev hint.
    void AttachUnopenable();

    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidConnection> Open(const std::string& path, int* error) override;

    int OpenConnections() const;

private:
    std::vector<VirtualTester*> testers_;
    bool unopenable_ = false;
    std::shared_ptr<int> openCount_ = std::make_shared<int>(0);
};

} // namespace tolvane::tester
