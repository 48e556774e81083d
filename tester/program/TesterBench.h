#pragma once
// tolvane-tester's run: the virtual testers behind emulated hidraw nodes, the
// control socket, and the command that runs among them.
//
// Bus presence. The device end cannot see the client's enumerations, so
// discovery polls are counted by time: while a tester is off the bus after a
// restart, one poll passes every pollIntervalMs (the worker's 300 ms pause),
// and the tester comes back once its model says it is present again. A tester
// that leaves with a reply leaves just before that reply is written; the
// client can still read it from the node it holds open.
//
// The command starts with the signal dispositions and mask tolvane-tester
// was given, whatever the testbed's libraries changed since (umockdev
// ignores SIGPIPE), so a program under test meets what a terminal gives it.
//
// Single-threaded: everything runs on the main thread's loop.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tester/program/ControlCommands.h"
#include "tester/program/ControlServer.h"
#include "tester/program/HidrawBed.h"
#include "tester/program/TesterOptions.h"

namespace tolvane::tester {

inline constexpr const char* kControlEnvironment = "TOLVANE_TESTER_CONTROL";

class TesterBench final : public Bench {
public:
    // Each tester's service log is in its setup (read by main from --log).
    explicit TesterBench(TesterOptions options);
    ~TesterBench() override;

    // Runs options.command to its end; returns its exit status (128 + signal
    // when a signal ended it), or 1 when the testbed could not be set up.
    int Run();

    // Bench
    unsigned TesterCount() const override { return static_cast<unsigned>(testers_.size()); }
    VirtualTester& Tester(unsigned index) override { return testers_.at(index); }
    void FollowPresence(unsigned index) override;
    void DenyOpen(unsigned index, bool denied) override;
    void Reset() override;
    unsigned HeldReplies() const override { return static_cast<unsigned>(heldReplies_.size()); }
    unsigned LateReplies() const override { return static_cast<unsigned>(lateReplies_.size()); }
    unsigned ReleaseHeldReplies() override;
    std::string PortPath(unsigned index) const override;
    std::string NodePath(unsigned index) const override;

private:
    using Clock = std::chrono::steady_clock;
    struct LateReply {
        Clock::time_point due;
        unsigned slot;
        std::uint64_t plug;
        Frame frame;
    };

    VirtualTester MakeTester(const TesterSetup& setup) const;
    bool Start(std::string& error);
    pid_t SpawnCommand(std::string& error) const;
    void Serve(const IncomingReport& report);
    void RunTimers(Clock::time_point now);
    int MillisecondsToNextTimer(Clock::time_point now) const;
    void Plug(unsigned slot);
    void ScheduleArrivals(Clock::time_point from);

    TesterOptions options_;
    // As given to tolvane-tester, taken before the testbed is made.
    sigset_t givenIgnored_{};
    sigset_t givenMask_{};
    std::vector<VirtualTester> testers_;
    std::unique_ptr<HidrawBed> bed_;
    ControlServer control_;
    ControlSession session_;

    Clock::time_point start_;
    bool onBus_ = false;  // past --plug-after: testers may be on the bus
    std::optional<Clock::time_point> unplugAt_;
    std::optional<Clock::time_point> replugAt_;
    std::vector<Clock::time_point> nextPoll_;  // per slot, while off the bus
    std::vector<std::optional<Clock::time_point>> arrivals_;  // per slot: when --arrive-after plugs it in
    std::deque<LateReply> lateReplies_;
    std::vector<LateReply> heldReplies_;  // due is not used: they wait for the control
};

} // namespace tolvane::tester
