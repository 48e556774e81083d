#include "cli/CountingHid.h"
#include "service/MessageCatalogues.h"
#include "common/Translatable.h"

namespace tolvane::cli {

namespace {

class CountingConnection : public HidConnection {
public:
    CountingConnection(std::unique_ptr<HidConnection> inner, std::shared_ptr<ReportCounts> counts)
        : inner_(std::move(inner)), counts_(std::move(counts))
    {
    }

    int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
    {
        const int written = inner_->Write(report, length, timeoutMs);
        // Zero and negative results carry no report and are not counted. The result is a length,
        // yet one call adds just 1, however many bytes it moved.
        if (written > 0) {
            ++counts_->written;
        }
        return written;
    }

    int Read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override
    {
        const int got = inner_->Read(report, capacity, timeoutMs);
        if (got > 0) {
            ++counts_->read;
        }
        return got;
    }

    void DrainInput() override { inner_->DrainInput(); }
    int LastError() const override { return inner_->LastError(); }

private:
    std::unique_ptr<HidConnection> inner_;
    // Shared ownership keeps the counters alive for a connection that outlives the backend.
    std::shared_ptr<ReportCounts> counts_;
};

} // namespace

std::vector<HidInterfaceInfo> CountingHidBackend::Enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    return inner_.Enumerate(vendorId, productId);
}

std::unique_ptr<HidConnection> CountingHidBackend::Open(const std::string& path, int* error)
{
    std::unique_ptr<HidConnection> connection = inner_.Open(path, error);
    // A failed open stays a null pointer; wrapping it would hand the caller a connection that
    // crashes on first use.
    if (!connection) {
        return nullptr;
    }
    return std::make_unique<CountingConnection>(std::move(connection), counts_);
}

HidClaimResult CountingHidBackend::Claim(const std::string& path) { return inner_.Claim(path); }

std::string ReportCountsText(const ReportCounts& counts)
{
    return FillIn(Tr("{1} reports sent to the tester, {2} read from it"),
                  {std::to_string(counts.written.load()), std::to_string(counts.read.load())});
}

} // namespace tolvane::cli
