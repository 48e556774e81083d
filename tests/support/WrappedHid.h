#pragma once
// The one way tests, benchmarks and fuzz targets put themselves between the
// device object and a HidBackend: WrappedHid finds, opens and claims through
// the backend below it and hands every connection it opens to Wrap(); a
// PassedConnection passes every call on, so a wrapper overrides only what it
// watches or changes. Same thread rules as the device object: one caller at a
// time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/HidBackend.h"

namespace tolvane::testing {

class PassedConnection : public HidConnection {
public:
    explicit PassedConnection(std::unique_ptr<HidConnection> inner) : inner_(std::move(inner)) {}

    int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
    {
        return inner_->Write(report, length, timeoutMs);
    }
    int Read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override
    {
        return inner_->Read(report, capacity, timeoutMs);
    }
    void DrainInput() override { inner_->DrainInput(); }
    int LastError() const override { return inner_->LastError(); }

private:
    std::unique_ptr<HidConnection> inner_;
};

class WrappedHid : public HidBackend {
public:
    // inner must outlive this backend; it is only stored here, so it may be a
    // member of the derived class.
    explicit WrappedHid(HidBackend& inner) : inner_(inner) {}

    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        return inner_.Enumerate(vendorId, productId);
    }
    std::unique_ptr<HidConnection> Open(const std::string& path, int* error) override
    {
        std::unique_ptr<HidConnection> connection = inner_.Open(path, error);
        return connection ? Wrap(std::move(connection)) : nullptr;
    }
    HidClaimResult Claim(const std::string& path) override { return inner_.Claim(path); }
    std::optional<TesterHolder> HeldBy(const std::string& path) override { return inner_.HeldBy(path); }

protected:
    // The connection the device object gets for one the backend below opened.
    virtual std::unique_ptr<HidConnection> Wrap(std::unique_ptr<HidConnection> opened) = 0;

private:
    HidBackend& inner_;
};

} // namespace tolvane::testing
