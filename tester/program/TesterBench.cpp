#include "tester/program/TesterBench.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/Commands.h"

namespace tolvane::tester {

namespace {

constexpr const char* kPreloadLibrary = "libumockdev-preload.so.0";
constexpr const char* kControlSocketName = "/control";
constexpr int kLoopMs = 20;  // longest wait of the loop: how soon the command's end is seen
constexpr int kExitCannotRun = 127;
constexpr int kExitSetupFailed = 1;
// The shells' convention: a command ended by SIGTERM (15) gives 143.
constexpr int kSignalExitBase = 128;
constexpr int kForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile sig_atomic_t commandPid = 0;
volatile sig_atomic_t forwardedSignal = 0;  // the last signal passed on to the command

void ForwardSignal(int signal)
{
    if (commandPid > 0) {
        forwardedSignal = signal;
        kill(commandPid, signal);
    }
}

// The signals whose disposition a program can change (not SIGKILL, SIGSTOP).
bool CanBeCaught(int signal) { return signal != SIGKILL && signal != SIGSTOP; }

sigset_t IgnoredSignals()
{
    sigset_t ignored;
    sigemptyset(&ignored);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (CanBeCaught(signal) && sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            sigaddset(&ignored, signal);
        }
    }
    return ignored;
}

// In the forked child before exec: async-signal-safe calls only.
void RestoreDispositions(const sigset_t& ignored, const sigset_t& mask)
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (CanBeCaught(signal)) {
            action.sa_handler = sigismember(&ignored, signal) == 1 ? SIG_IGN : SIG_DFL;
            sigaction(signal, &action, nullptr);
        }
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}

// The command loads umockdev's preload library after any it already has.
void PreloadUmockdev()
{
    const char* preload = std::getenv("LD_PRELOAD");
    std::string value = preload != nullptr && *preload != '\0' ? std::string(preload) + ":" : "";
    value += kPreloadLibrary;
    setenv("LD_PRELOAD", value.c_str(), 1);
}

} // namespace

TesterBench::TesterBench(TesterOptions options)
    : options_(std::move(options)), givenIgnored_(IgnoredSignals())
{
    sigprocmask(SIG_BLOCK, nullptr, &givenMask_);
    for (const TesterSetup& setup : options_.testers) {
        testers_.push_back(MakeTester(setup));
    }
}

TesterBench::~TesterBench() = default;

VirtualTester TesterBench::MakeTester(const TesterSetup& setup) const
{
    VirtualTester tester(setup.identity);
    tester.SetLog(setup.log);
    if (setup.chunkSize) {
        tester.SetChunkSize(*setup.chunkSize);
    }
    tester.SetReportedLogSize(setup.reportedLogSize);
    if (!setup.catalogFolder.empty()) {
        tester.SetCatalogFolder(setup.catalogFolder);
    }
    tester.SetRestartAbsence(setup.restartAbsence);
    for (const FaultSpec& fault : setup.faults) {
        tester.InjectFault(fault.code, fault.occurrence, fault.fault);
    }
    if (setup.arrivesLater) {
        tester.Unplug();  // not plugged in yet
    }
    return tester;
}

void TesterBench::ScheduleArrivals(Clock::time_point from)
{
    arrivals_.assign(testers_.size(), std::nullopt);
    for (std::size_t i = 0; i < testers_.size(); ++i) {
        if (const auto after = options_.testers[i].arriveAfterMs) {
            arrivals_[i] = from + std::chrono::milliseconds(*after);
        }
    }
}

void TesterBench::Plug(unsigned slot)
{
    std::string error;
    const std::uint32_t serialNumber = testers_[slot].identity().serialNumber;
    // A failure is only printed. The slot stays unplugged, and RunTimers comes back to it at the
    // next discovery poll.
    if (!bed_->Plug(slot, serialNumber, error)) {
        std::fprintf(stderr, "tolvane-tester: cannot plug in tester %u: %s\n", slot, error.c_str());
    } else if (options_.verbose) {
        std::fprintf(stderr, "tolvane-tester: tester %u (serial %u) on USB port %s as %s\n", slot, serialNumber,
                     HidrawBed::PortPath(slot).c_str(), bed_->NodePath(slot).c_str());
    }
}

std::string TesterBench::PortPath(unsigned index) const
{
    return index < testers_.size() ? HidrawBed::PortPath(index) : std::string();
}

std::string TesterBench::NodePath(unsigned index) const
{
    return index < testers_.size() && bed_ ? bed_->NodePath(index) : std::string();
}

void TesterBench::FollowPresence(unsigned index)
{
    if (!onBus_ || index >= testers_.size()) {
        return;
    }
    const bool present = testers_[index].Present();
    if (present && !bed_->Plugged(index)) {
        Plug(index);
    } else if (!present && bed_->Plugged(index)) {
        bed_->Unplug(index);
        // Puts the next discovery poll a whole interval after the departure, so an older due time
        // cannot bring the tester back at once.
        nextPoll_[index] = Clock::now() + std::chrono::milliseconds(options_.pollIntervalMs);
    }
}

void TesterBench::DenyOpen(unsigned index, bool denied)
{
    if (index < testers_.size()) {
        bed_->DenyOpen(index, denied);
    }
}

void TesterBench::Reset()
{
    for (std::size_t i = 0; i < testers_.size(); ++i) {
        testers_[i] = MakeTester(options_.testers[i]);
        bed_->DenyOpen(static_cast<unsigned>(i), options_.openDenied);
    }
    lateReplies_.clear();
    heldReplies_.clear();
    ScheduleArrivals(Clock::now());
    for (unsigned i = 0; i < testers_.size(); ++i) {
        FollowPresence(i);
    }
}

unsigned TesterBench::ReleaseHeldReplies()
{
    unsigned sent = 0;
    for (const LateReply& held : heldReplies_) {
        // A reply held under plug 1 is dropped and not counted if the slot is empty (0) or has
        // been plugged again under another number.
        if (held.plug == bed_->CurrentPlug(held.slot) && bed_->SendReport(held.plug, held.frame)) {
            ++sent;
        }
    }
    heldReplies_.clear();
    return sent;
}

void TesterBench::Serve(const IncomingReport& report)
{
    if (report.slot >= testers_.size() || report.plug != bed_->CurrentPlug(report.slot)) {
        return;  // written to a node that has left since
    }
    const VirtualTester::Answer answer = testers_[report.slot].Respond(report.frame);
    // --log-again: new entries at once, so that a download and a report can
    // both be tried on one run.
    if (options_.logAgain && report.frame[kFrameCodeByte] == command::ClearLog) {
        // Comes after Respond, which has worked on the old log by then.
        testers_[report.slot].SetLog(options_.testers[report.slot].log);
    }
    if (options_.verbose) {
        std::fprintf(stderr, "tolvane-tester: tester %u: command %u -> %s\n", report.slot,
                     report.frame[kFrameCodeByte],
                     !answer.reply ? "no reply" : answer.late ? "late reply" : answer.held ? "held reply" : "reply");
    }
    // A tester that leaves with this request is off the bus before its reply
    // is written: whoever has read the reply finds it gone.
    FollowPresence(report.slot);
    if (answer.reply) {
        // Held goes before late: a reply marked as both waits for ReleaseHeldReplies, whatever its
        // time stamp.
        if (answer.held) {
            heldReplies_.push_back({Clock::now(), report.slot, report.plug, *answer.reply});
        } else if (answer.late) {
            // The same delay is added each time, so the queue stays sorted by due time and
            // RunTimers need only look at the front.
            lateReplies_.push_back({Clock::now() + std::chrono::milliseconds(options_.lateReplyMs), report.slot,
                                    report.plug, *answer.reply});
        } else {
            // Addressed by plug number, so it can still reach the client if FollowPresence has
            // just taken the node off the bus.
            bed_->SendReport(report.plug, *answer.reply);
        }
    }
}

void TesterBench::RunTimers(Clock::time_point now)
{
    if (!onBus_ && now >= start_ + std::chrono::milliseconds(options_.plugAfterMs)) {
        onBus_ = true;
        for (unsigned i = 0; i < testers_.size(); ++i) {
            FollowPresence(i);
        }
    }
    if (unplugAt_ && now >= *unplugAt_) {
        unplugAt_.reset();
        testers_.front().Unplug();
        FollowPresence(0);
        if (options_.replugAfterMs) {
            replugAt_ = now + std::chrono::milliseconds(*options_.replugAfterMs);
        }
    }
    if (replugAt_ && now >= *replugAt_) {
        replugAt_.reset();
        testers_.front().Replug();
        FollowPresence(0);
    }
    for (unsigned i = 0; i < testers_.size(); ++i) {
        if (arrivals_[i] && now >= *arrivals_[i]) {
            arrivals_[i].reset();
            testers_[i].Replug();
            FollowPresence(i);
        }
    }
    for (unsigned i = 0; onBus_ && i < testers_.size(); ++i) {
        if (!bed_->Plugged(i) && now >= nextPoll_[i]) {
            testers_[i].OnDiscovery();
            nextPoll_[i] = now + std::chrono::milliseconds(options_.pollIntervalMs);
            FollowPresence(i);
        }
    }
    while (!lateReplies_.empty() && now >= lateReplies_.front().due) {
        const LateReply& late = lateReplies_.front();
        if (late.plug == bed_->CurrentPlug(late.slot)) {
            bed_->SendReport(late.plug, late.frame);
        }
        lateReplies_.pop_front();
    }
}

int TesterBench::MillisecondsToNextTimer(Clock::time_point now) const
{
    auto next = now + std::chrono::milliseconds(kLoopMs);
    if (!onBus_) {
        next = std::min(next, start_ + std::chrono::milliseconds(options_.plugAfterMs));
    }
    for (const auto& at : {unplugAt_, replugAt_}) {
        if (at) {
            next = std::min(next, *at);
        }
    }
    for (const auto& at : arrivals_) {
        if (at) {
            next = std::min(next, *at);
        }
    }
    for (unsigned i = 0; onBus_ && i < testers_.size(); ++i) {
        if (!bed_->Plugged(i)) {
            next = std::min(next, nextPoll_[i]);
        }
    }
    if (!lateReplies_.empty()) {
        next = std::min(next, lateReplies_.front().due);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, kLoopMs));
}

bool TesterBench::Start(std::string& error)
{
    PreloadUmockdev();
    bed_ = std::make_unique<HidrawBed>();
    if (!bed_->Ready()) {
        error = "cannot create the umockdev testbed";
        return false;
    }
    const std::string controlPath =
        options_.controlPath.empty() ? bed_->RootDir() + kControlSocketName : options_.controlPath;
    if (!control_.Listen(controlPath, error)) {
        return false;
    }
    setenv(kControlEnvironment, controlPath.c_str(), 1);

    start_ = Clock::now();
    nextPoll_.assign(testers_.size(), start_);
    ScheduleArrivals(start_);
    if (options_.unplugAfterMs) {
        unplugAt_ = start_ + std::chrono::milliseconds(*options_.unplugAfterMs);
    }
    for (unsigned i = 0; i < testers_.size(); ++i) {
        bed_->DenyOpen(i, options_.openDenied);
    }
    RunTimers(start_);  // with --plug-after 0 the testers are there before the command starts
    return true;
}

pid_t TesterBench::SpawnCommand(std::string& error) const
{
    std::vector<char*> argv;
    for (const std::string& word : options_.command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        RestoreDispositions(givenIgnored_, givenMask_);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "tolvane-tester: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(kExitCannotRun);
    }
    return pid;
}

int TesterBench::Run()
{
    std::string error;
    if (!Start(error)) {
        std::fprintf(stderr, "tolvane-tester: %s\n", error.c_str());
        return kExitSetupFailed;
    }
    const pid_t child = SpawnCommand(error);
    if (child < 0) {
        std::fprintf(stderr, "tolvane-tester: %s\n", error.c_str());
        return kExitSetupFailed;
    }
    commandPid = child;
    struct sigaction forward {};
    forward.sa_handler = ForwardSignal;
    sigemptyset(&forward.sa_mask);
    for (const int signal : kForwardedSignals) {
        sigaction(signal, &forward, nullptr);
    }

    const auto handler = [this](const std::string& line) { return ExecuteControlLine(line, *this, session_); };
    int status = 0;
    while (waitpid(child, &status, WNOHANG) != child) {
        std::vector<pollfd> fds{{bed_->WakeFd(), POLLIN, 0}};
        control_.AddPollFds(fds);
        const int ready = poll(fds.data(), fds.size(), MillisecondsToNextTimer(Clock::now()));
        if (ready > 0) {
            if (fds.front().revents != 0) {
                for (const IncomingReport& report : bed_->TakeReports()) {
                    Serve(report);
                }
            }
            control_.Service(fds, handler);
        }
        RunTimers(Clock::now());
    }
    commandPid = 0;
    if (WIFSIGNALED(status)) {
        // A command that a signal of nobody's asking ended (a crash, the
        // machine's out-of-memory killer) would otherwise leave a test that
        // failed without a word.
        if (WTERMSIG(status) != forwardedSignal) {
            std::fprintf(stderr, "tolvane-tester: %s ended by signal %d (%s)\n", options_.command.front().c_str(),
                         WTERMSIG(status), strsignal(WTERMSIG(status)));
        }
        return kSignalExitBase + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kExitSetupFailed;
}

} // namespace tolvane::tester
