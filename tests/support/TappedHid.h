#pragma once
// A HidBackend over another one that shows a test (or benchmark) every request
// the product tries to send, also to a tester that has left the bus, before
// passing it on. onRequest and the count run on the worker (the caller of
// Write): set onRequest before the worker starts, read the count when it has
// stopped (or from the worker).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "tester/VirtualTester.h"
#include "tests/support/WrappedHid.h"

namespace tolvane::testing {

class TappedHid : public WrappedHid {
public:
    explicit TappedHid(HidBackend& inner) : WrappedHid(inner) {}

    // Each request (the frame after the report ID), whether or not the tester
    // is there to take it.
    std::function<void(const tester::Frame&)> onRequest;
    // Requests written so far; a plain count, so a benchmark may tap its bus
    // without paying for more than an increment.
    std::uint64_t requests = 0;

protected:
    std::unique_ptr<HidConnection> Wrap(std::unique_ptr<HidConnection> opened) override
    {
        return std::make_unique<Tap>(std::move(opened), *this);
    }

private:
    class Tap : public PassedConnection {
    public:
        Tap(std::unique_ptr<HidConnection> inner, TappedHid& owner) : PassedConnection(std::move(inner)), owner_(owner)
        {
        }
        int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
        {
            ++owner_.requests;
            if (owner_.onRequest && report != nullptr && length > tester::Frame{}.size()) {
                tester::Frame frame{};
                std::copy_n(report + 1, frame.size(), frame.begin());  // after the report ID
                owner_.onRequest(frame);
            }
            return PassedConnection::Write(report, length, timeoutMs);
        }

    private:
        TappedHid& owner_;
    };
};

} // namespace tolvane::testing
