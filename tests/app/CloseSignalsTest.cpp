// The window thread takes the close signals at each tick even when something
// else in the process blocked them on it meanwhile.

#include "app/CloseSignals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

namespace tolvane {
namespace {

sigset_t MaskOfThisThread()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

TEST(CloseSignalsTest, ASignalBlockedOnTheWindowThreadByALibraryIsTakenAtTheNextTick)
{
    const CloseSignals handlers;
    const sigset_t before = MaskOfThisThread();
    for (const int number : kCloseSignals) {
        // As a preload wrapper of open leaves it: a worker's mask restored
        // onto the window thread, and the signal waiting there.
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, number);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        raise(number);
        EXPECT_TRUE(TakeCloseSignal()) << "signal " << number;
        const sigset_t after = MaskOfThisThread();
        EXPECT_FALSE(sigismember(&after, number)) << "signal " << number;
        EXPECT_FALSE(TakeCloseSignal()) << "signal " << number << " taken once";
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace
} // namespace tolvane
