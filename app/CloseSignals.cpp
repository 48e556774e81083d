#include "app/CloseSignals.h"

#include <pthread.h>

#include <atomic>

namespace tolvane {

namespace {

// Written by the handler: must be lock-free to be safe there.
std::atomic<bool> closeSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores a flag");

void OnCloseSignal(int) { closeSignalled.store(true); }

sigset_t CloseSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : kCloseSignals) {
        sigaddset(&set, number);
    }
    return set;
}

} // namespace

CloseSignals::CloseSignals()
{
    closeSignalled.store(false);  // a signal of an earlier window is no request to this one
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the window's own waits go on undisturbed
    for (std::size_t i = 0; i < kCloseSignals.size(); ++i) {
        sigaction(kCloseSignals[i], &action, &previous_[i]);
    }
}

CloseSignals::~CloseSignals()
{
    for (std::size_t i = 0; i < kCloseSignals.size(); ++i) {
        sigaction(kCloseSignals[i], &previous_[i], nullptr);
    }
}

bool TakeCloseSignal()
{
    // Taken again on every call: a library that saves and restores the mask
    // of the thread calling it in one shared place (an LD_PRELOAD wrapper of
    // open, say) can hand this thread a worker's mask, and a close signal
    // would then wait unseen for a thread that takes it.
    const sigset_t set = CloseSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return closeSignalled.exchange(false);
}

CloseSignalsBlocked::CloseSignalsBlocked()
{
    const sigset_t set = CloseSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

CloseSignalsBlocked::~CloseSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

} // namespace tolvane
