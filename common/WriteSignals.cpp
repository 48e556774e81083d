#include "common/WriteSignals.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace tolvane {

namespace {

constexpr int kStandardStreams = 3;  // standard input, output and error
constexpr const char* kNothing = "/dev/null";

} // namespace

void IgnoreWriteSignals()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signal : kWriteSignals) {
        sigaction(signal, &ignore, nullptr);
    }
}

void HoldClosedStandardStreams()
{
    for (int fd = 0; fd < kStandardStreams; ++fd) {
        if (fcntl(fd, F_GETFD) == -1) {
            // Read only: a write to it fails (EBADF) and says the output was lost.
            const int held = open(kNothing, O_RDONLY);
            if (held >= 0 && held != fd) {
                dup2(held, fd);
                close(held);
            }
        }
    }
}

int SpawnProgram(pid_t& pid, const char* program, char* const argv[])
{
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : kWriteSignals) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_t attributes;
    if (const int failed = posix_spawnattr_init(&attributes); failed != 0) {
        return failed;
    }
    int failed = posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Nothing blocked: the program starts as from a terminal, whatever the
    // calling thread blocks at this moment (the close signals, around the
    // start of a worker).
    sigset_t nothingBlocked;
    sigemptyset(&nothingBlocked);
    if (failed == 0) {
        failed = posix_spawnattr_setsigmask(&attributes, &nothingBlocked);
    }
    if (failed == 0) {
        failed = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    if (failed == 0) {
        failed = posix_spawnp(&pid, program, nullptr, &attributes, argv, environ);
    }
    posix_spawnattr_destroy(&attributes);
    return failed;
}

} // namespace tolvane
