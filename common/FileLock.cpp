/*
 * Polls flock until it is granted, fails for another reason or runs out of time. Each round tries
 * the lock first, then asks about a stop, then looks at the clock, so even a limit of zero gets
 * one try.
 */
#include "common/FileLock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace tolvane {

namespace {
// Between two tries: short against the time limit, long against a busy loop.
constexpr std::chrono::milliseconds kRetryPause{10};
constexpr long kNanosecondsPerMillisecond = 1'000'000;
} // namespace

LockWait TakeLock(int fd, int operation, std::chrono::milliseconds limit, const std::function<bool()>& stopRequested)
{
    // The steady clock is not moved by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            return LockWait::Taken;
        }
        if (errno == EINTR) {
            return LockWait::Interrupted;
        }
        if (errno != EWOULDBLOCK) {
            return LockWait::Unsupported;
        }
        if (stopRequested && stopRequested()) {
            return LockWait::Interrupted;
        }
        // Whole milliseconds, cut toward zero: less than one left counts as none.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                               std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return LockWait::Busy;
        }
        // The last pause shrinks to the time left, such as 4 ms instead of 10. The cap also keeps
        // tv_nsec below one second, as nanosleep demands.
        const std::chrono::milliseconds pause = std::min(left, kRetryPause);
        const timespec sleep{0, static_cast<long>(pause.count()) * kNanosecondsPerMillisecond};
        // Not resumed after a signal: the signal is the caller's to answer.
        if (::nanosleep(&sleep, nullptr) != 0 && errno == EINTR) {
            return LockWait::Interrupted;
        }
    }
}

} // namespace tolvane
