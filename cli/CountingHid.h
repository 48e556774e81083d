#pragma once
// Counts the reports that go to and come from the tester, for -v: a HID
// backend that passes every call to another one and counts each report
// written and each report read on the connections it opened.
//
// Built and read on the main thread; the counts are atomic because the
// connections may be used from whichever thread runs the jobs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/HidBackend.h"

namespace tolvane::cli {

struct ReportCounts {
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> read{0};
};

class CountingHidBackend : public HidBackend {
public:
    explicit CountingHidBackend(HidBackend& inner) : inner_(inner) {}

    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidConnection> Open(const std::string& path, int* error) override;
    HidClaimResult Claim(const std::string& path) override;
    std::optional<TesterHolder> HeldBy(const std::string& path) override { return inner_.HeldBy(path); }

    // Shared with the connections, which may outlive this backend.
    const std::shared_ptr<ReportCounts>& Counts() const { return counts_; }

private:
    HidBackend& inner_;
    std::shared_ptr<ReportCounts> counts_ = std::make_shared<ReportCounts>();
};

// "N reports sent to the tester, M read from it".
std::string ReportCountsText(const ReportCounts& counts);

} // namespace tolvane::cli
