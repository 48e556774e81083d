#pragma once
// An advisory lock (flock) on a file that several programs share, taken
// without ever blocking: tried, then tried again after short pauses until a
// time limit, so a holder that is stopped (Ctrl-Z) or hung cannot hold the
// caller up for longer than that, and a signal ends the wait at once.
//
// Any thread; the descriptor is the caller's.

#include <chrono>
#include <functional>

namespace tolvane {

enum class LockWait {
    Taken,
    Busy,         // another holder kept it for the whole time limit
    Interrupted,  // a signal arrived, or stopRequested said so, while waiting
    Unsupported,  // the file system has no locks; the caller goes on without
};

// operation: LOCK_SH or LOCK_EX. The first try comes before any look at
// stopRequested, so a lock that is free is taken even after a stop was asked.
LockWait TakeLock(int fd, int operation, std::chrono::milliseconds limit,
                  const std::function<bool()>& stopRequested);

} // namespace tolvane
