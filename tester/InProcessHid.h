#pragma once
// A HidBackend that puts virtual testers in-process: enumeration lists the
// testers that are on the bus, a write hands the request to the model and a
// read returns its reply at once (or "nothing within the time limit" at once,
// so no test waits out a real time limit).
//
// Reads of a tester that has left the bus fail (-1, ENODEV) once no reply is
// waiting; a reply given just before leaving (RestartDevice) still arrives.
//
// Several testers for several sessions: attach each tester, and build the bus
// with Claims::OnePerTester; then each device object (one per session, each
// on its own thread) claims a tester of its own, as on the real bus, and finds
// the others held. Threads: the bus may be used from any number of threads at
// once, one device object per thread; each connection belongs to its device
// object's thread. Each tester's model has a lock of its own, taken for every
// request, discovery and open; a test thread that reads or steers a model
// while sessions run takes it with LockTester.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/HidBackend.h"
#include "tester/VirtualTester.h"

namespace tolvane::tester {

// The holder a device object is told of when another device object of this
// process has the tester it asks for (with this process's pid).
inline constexpr const char* kInProcessHolder = "another session of this process";

class InProcessHid : public HidBackend {
public:
    // How device objects on this bus share a tester. Shared: every claim is
    // granted (one device object per bus, as most tests have, may be replaced
    // by another while the first still exists). OnePerTester: a tester that
    // one device object claimed counts as held for the others until that
    // claim goes.
    enum class Claims { Shared, OnePerTester };

    explicit InProcessHid(Claims claims = Claims::Shared);
    ~InProcessHid() override;

    // Testers in enumeration order; they must outlive the backend and every
    // connection it opened.
    void Attach(VirtualTester& tester);
    // Other devices of the same vendor but another product are not listed by
    // vendor+product enumeration; this adds a tester-vendor device that cannot
    // be opened (permission denied) for the udev hint. It takes its place in
    // the enumeration order among the testers.
    void AttachUnopenable();

    // Lists, for the tester's vendor and product, every unopenable device and
    // every attached tester that is present, asking each tester OnDiscovery()
    // once. Paths are "inprocess:N", N counting attachments from 0.
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidConnection> Open(const std::string& path, int* error) override;
    HidClaimResult Claim(const std::string& path) override;
    // Claims::OnePerTester: a tester a device object claimed is held by this
    // process (kInProcessHolder).
    std::optional<TesterHolder> HeldBy(const std::string& path) override;

    // The lock on an attached tester's model (an empty lock for one that is
    // not attached). While it is held, requests of every session to that
    // tester and discoveries wait; the holder must not use this bus meanwhile
    // and lets go before the bus goes.
    std::unique_lock<std::mutex> LockTester(const VirtualTester& tester);

    // Connections open now.
    int OpenConnections() const;
    // How often Open was asked for this tester.
    unsigned TimesOpened(const VirtualTester& tester) const;
    // The time limits the last write and read were given (-1: none yet), on
    // whichever connection came last.
    int LastWriteTimeoutMs() const;
    int LastReadTimeoutMs() const;

    // Shared with the connections, which may outlive a backend that is reset.
    struct Record {
        std::atomic<int> openConnections{0};
        std::atomic<int> lastWriteTimeoutMs{-1};
        std::atomic<int> lastReadTimeoutMs{-1};
    };
    // One attachment; shared with its connections and claims.
    struct Slot;

private:
    std::shared_ptr<Slot> Find(const std::string& path) const;

    const Claims claims_;
    mutable std::mutex slotsMutex_;  // guards slots_ (attachments may come while others enumerate)
    std::vector<std::shared_ptr<Slot>> slots_;
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

} // namespace tolvane::tester
