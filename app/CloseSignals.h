#pragma once
// SIGINT, SIGTERM and SIGHUP (Ctrl-C in the terminal the window was started
// from, a kill, the end of the session) as a request to close the window. The
// handler only notes the signal; the window's timer turns it into the close
// handshake, so a stop by signal ends like a click on the close box: the
// worker stops after the chunk in flight and nothing is cleared on the tester
// that is not on disk. A repeated signal asks again and changes nothing.
//
// Window thread: CloseSignals and TakeCloseSignal. CloseSignalsBlocked on any
// thread, around the start of a thread that must not see the signals.

#include <signal.h>

#include <array>

namespace tolvane {

inline constexpr std::array<int, 3> kCloseSignals = {SIGINT, SIGTERM, SIGHUP};

// Installs the handlers while it lives; the previous ones come back after.
class CloseSignals {
public:
    CloseSignals();
    ~CloseSignals();
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

private:
    std::array<struct sigaction, kCloseSignals.size()> previous_{};
};

// True when a close signal has come since the last call. The calling thread
// (the window's) takes the close signals from then on, whatever its mask was.
bool TakeCloseSignal();

// While it lives, the calling thread blocks the close signals, so a thread it
// starts meanwhile inherits the mask and never has a device wait cut short by
// one; the kernel hands them to a thread that takes them (the window's).
class CloseSignalsBlocked {
public:
    CloseSignalsBlocked();
    ~CloseSignalsBlocked();
    CloseSignalsBlocked(const CloseSignalsBlocked&) = delete;
    CloseSignalsBlocked& operator=(const CloseSignalsBlocked&) = delete;

private:
    sigset_t previous_{};
};

} // namespace tolvane
