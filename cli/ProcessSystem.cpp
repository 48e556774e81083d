#include "cli/ProcessSystem.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/MessageCatalogues.h"
#include "common/SystemReason.h"
#include "common/Translatable.h"
#include "common/WriteSignals.h"
#include "history/HistoryFile.h"
#include "history/HistoryJournal.h"
#include "service/JournalSwitch.h"
#include "service/Settings.h"

namespace tolvane::cli {

namespace {

static_assert(std::atomic<std::uint8_t>::is_always_lock_free, "the signal handler stores a byte");
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores the signal's number");

// The first stop signal; later ones change nothing (see InstallInterruptHandler).
std::atomic<int> caughtStopSignal{0};

// A signal interrupts the wait of the one thread it lands on, which need not
// be the thread at a prompt (an update of several testers prompts on their
// threads while the main thread waits for them): the handler also makes this
// pipe readable, which every prompt's wait watches. Never drained: a stop
// holds for the rest of the run. -1 until the handler is installed.
int stopPipe[2] = {-1, -1};
// The command line's one stop flag, handed to its run (and to every tester
// of an update of several): process-wide only because the signal handler can
// reach nothing else.
SharedByte keepRunning;
constexpr int kPipeReadEnd = 0;
constexpr int kPipeWriteEnd = 1;
constexpr int kWaitWithoutLimit = -1;  // poll's timeout

void OnInterrupt(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    caughtStopSignal.compare_exchange_strong(none, signal);
    keepRunning.Clear();
    const char stop = 0;
    if (stopPipe[kPipeWriteEnd] >= 0 && write(stopPipe[kPipeWriteEnd], &stop, 1) < 0) {
        // Full (earlier signals) or closed: the stop is there already or moot.
    }
    errno = savedErrno;
}

// NO_COLOR set to anything but "" (no-color.org), or a terminal that says it
// is dumb: no escape sequences.
bool EscapesAllowed()
{
    const char* noColor = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    return !(noColor != nullptr && noColor[0] != '\0') && !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

// Enter on standard input: true; its end, an error or a stop: false.
bool WaitForEnter()
{
    constexpr std::size_t kStopWait = 1;
    pollfd waits[] = {{STDIN_FILENO, POLLIN, 0}, {stopPipe[kPipeReadEnd], POLLIN, 0}};
    char c = 0;
    for (;;) {
        if (!keepRunning.IsRaised()) {
            return false;
        }
        if (poll(waits, std::size(waits), kWaitWithoutLimit) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (waits[kStopWait].revents != 0 || read(STDIN_FILENO, &c, 1) != 1) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
    }
}

// By argument vector, never through a shell; the viewer is not waited for.
std::string OpenWithXdgOpen(const std::string& path)
{
    const char* viewer = "xdg-open";
    std::vector<char> file(path.begin(), path.end());
    file.push_back('\0');
    char* const argv[] = {const_cast<char*>(viewer), file.data(), nullptr};
    pid_t child = 0;
    const int error = SpawnProgram(child, viewer, argv);
    if (error != 0) {
        return FillIn(Tr("cannot start {1}: {2}"), {viewer, std::strerror(error)});
    }
    return {};
}

// The first reason a write to the stream failed; empty while none did. The
// testers of an update of several write from threads of their own.
class StreamFailure {
public:
    void Note(int error)
    {
        const std::lock_guard lock(mutex_);
        if (reason_.empty()) {
            reason_ = SystemReason(error);
        }
    }
    std::string Reason() const
    {
        const std::lock_guard lock(mutex_);
        return reason_;
    }

private:
    mutable std::mutex mutex_;  // guards reason_
    std::string reason_;
};

void Write(std::FILE* stream, std::string_view text, StreamFailure& failure)
{
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (std::fflush(stream) != 0 || !written) {
        failure.Note(errno != 0 ? errno : EIO);
    }
}

} // namespace

void InstallInterruptHandler()
{
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        stopPipe[kPipeReadEnd] = stopPipe[kPipeWriteEnd] = -1;  // then only the thread a signal lands on sees it
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // The handler stays: under tolvane-tester one Ctrl-C arrives twice (from
    // the terminal and forwarded), and the second must not end the program
    // before the stop has finished and said what it left behind.
    // No SA_RESTART: a waiting prompt returns.
    action.sa_flags = 0;
    // A closed terminal (SIGHUP) is a stop like any other: the step in
    // flight ends and the run says what it left, rather than being cut off
    // in the middle of a flash transfer.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void StartProcess()
{
    HoldClosedStandardStreams();
    IgnoreWriteSignals();
    InstallInterruptHandler();
}

CliSystem ProcessSystem(HistoryJournal& journal)
{
    CliSystem system;
    system.settingsFile = SettingsPath();
    system.systemSettingsFile = kSystemSettingsFile;
    if (const char* trust = std::getenv(kTrustFolderVariable)) {
        system.trustFolder = trust;
    }
    std::error_code error;
    system.currentFolder = std::filesystem::current_path(error).string();
    system.historyFolder = HistoryFolder();
    system.journal = JournalSwitchedOn(system.settingsFile) ? &journal : nullptr;
    system.stdinIsTerminal = isatty(STDIN_FILENO) == 1;
    system.stdoutIsTerminal = isatty(STDOUT_FILENO) == 1;
    system.stderrIsTerminal = isatty(STDERR_FILENO) == 1;
    system.escapesAllowed = EscapesAllowed();
    system.keepRunning = &keepRunning;
    system.stopSignal = [] { return caughtStopSignal.load(); };
    system.waitForEnter = WaitForEnter;
    system.openViewer = OpenWithXdgOpen;
    // Standard error's failures have nowhere to be told.
    auto outFailure = std::make_shared<StreamFailure>();
    auto errFailure = std::make_shared<StreamFailure>();
    system.out = [outFailure](std::string_view text) { Write(stdout, text, *outFailure); };
    system.err = [errFailure](std::string_view text) { Write(stderr, text, *errFailure); };
    system.outputLost = [outFailure] { return outFailure->Reason(); };
    return system;
}

} // namespace tolvane::cli
