#pragma once
// A HidBackend over another one that shows a test every request the product
// tries to send, also to a tester that has left the bus, before passing it on.
// onRequest runs on the worker (the caller of Write); set it before the worker
// starts.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/HidBackend.h"
#include "tester/VirtualTester.h"

namespace tolvane::testing {

// Passes every call on to the inner backend; each request goes to onRequest
// first, whether or not the tester is there to take it.
class TappedHid : public HidBackend {
public:
    explicit TappedHid(HidBackend& inner) : inner_(inner) {}

    std::function<void(const tester::Frame&)> onRequest;

    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        return inner_.Enumerate(vendorId, productId);
    }
    std::unique_ptr<HidConnection> Open(const std::string& path, int* error) override
    {
        std::unique_ptr<HidConnection> connection = inner_.Open(path, error);
        if (!connection) {
            return nullptr;
        }
        return std::make_unique<Connection>(std::move(connection), *this);
    }

private:
    class Connection : public HidConnection {
    public:
        Connection(std::unique_ptr<HidConnection> inner, TappedHid& owner) : inner_(std::move(inner)), owner_(owner) {}
        int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
        {
            if (owner_.onRequest && report != nullptr && length > tester::Frame{}.size()) {
                tester::Frame frame{};
                std::copy_n(report + 1, frame.size(), frame.begin());  // after the report ID
                owner_.onRequest(frame);
            }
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
        TappedHid& owner_;
    };

    HidBackend& inner_;
};

} // namespace tolvane::testing
