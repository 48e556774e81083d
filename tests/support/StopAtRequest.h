#pragma once
// Asks the run to stop (as the signal handler does: the signal's number, then
// the run's stop flag dropped) when the request with this code goes out for
// the nth time, counted over every tester of the bus; the request itself is
// answered. Any thread: each connection is used by one thread at a time.

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/SharedByte.h"
#include "tests/support/WrappedHid.h"

namespace tolvane::testing {

inline constexpr std::size_t kStopCodeAt = 2;  // report ID, count, code

class StopAtRequest : public WrappedHid {
public:
    StopAtRequest(HidBackend& inner, std::uint8_t code, std::atomic<int>& signal, SharedByte& keepRunning,
                  unsigned nth = 1)
        : WrappedHid(inner), code_(code), signal_(signal), keepRunning_(keepRunning), nth_(nth)
    {
    }
    bool Fired() const { return fired_.load(); }

private:
    class Connection : public PassedConnection {
    public:
        Connection(std::unique_ptr<HidConnection> inner, StopAtRequest& owner)
            : PassedConnection(std::move(inner)), owner_(owner)
        {
        }
        int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
        {
            if (length > kStopCodeAt && report[kStopCodeAt] == owner_.code_ && ++owner_.seen_ == owner_.nth_ &&
                !owner_.fired_.exchange(true)) {
                owner_.signal_ = SIGINT;
                owner_.keepRunning_.Clear();
            }
            return PassedConnection::Write(report, length, timeoutMs);
        }

    private:
        StopAtRequest& owner_;
    };

    std::unique_ptr<HidConnection> Wrap(std::unique_ptr<HidConnection> opened) override
    {
        return std::make_unique<Connection>(std::move(opened), *this);
    }

    const std::uint8_t code_;
    std::atomic<int>& signal_;
    SharedByte& keepRunning_;
    const unsigned nth_;
    std::atomic<unsigned> seen_{0};
    std::atomic<bool> fired_{false};
};

} // namespace tolvane::testing
