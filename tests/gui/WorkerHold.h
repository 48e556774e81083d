#pragma once
// Holds the worker before one of its requests to the tester, so a test can
// look at the panel in the middle of a transfer for as long as it needs. The
// hold has a limit (kLongestHold): a test that fails while holding still ends.
//
// HoldWhen, Holding, Release: the window thread. BeforeRequest: the worker
// (from a TappedHid's onRequest).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tolvane::testing {

class WorkerHold {
public:
    static constexpr std::chrono::seconds kLongestHold{60};

    ~WorkerHold() { Release(); }

    // The first request asked for once `when` gives true waits until Release().
    void HoldWhen(std::function<bool()> when)
    {
        std::lock_guard lock(mutex_);
        when_ = std::move(when);
        released_ = false;
    }

    bool Holding() const
    {
        std::lock_guard lock(mutex_);
        return holding_;
    }

    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
            when_ = nullptr;
        }
        changed_.notify_all();
    }

    void BeforeRequest()
    {
        std::unique_lock lock(mutex_);
        if (!when_ || !when_()) {
            return;
        }
        when_ = nullptr;  // one hold
        holding_ = true;
        changed_.wait_for(lock, kLongestHold, [this] { return released_; });
        holding_ = false;
    }

private:
    mutable std::mutex mutex_;  // guards when_, holding_ and released_
    std::condition_variable changed_;
    std::function<bool()> when_;  // empty: nothing to hold
    bool holding_ = false;
    bool released_ = false;
};

} // namespace tolvane::testing
