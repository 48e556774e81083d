#include "firmware/UpdateEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "common/DisplayFormat.h"
#include "common/Translatable.h"
#include "common/Pacing.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "device/TesterSession.h"
#include "firmware/FolderScan.h"
#include "firmware/UpdateDecisions.h"
#include "status/ConnectionPoll.h"

namespace tolvane {

namespace {

// The wait for a restarting tester: first for it to leave, then to return.
constexpr unsigned kReconnectPolls = 49;
constexpr Milliseconds kReconnectPause{300};
constexpr Milliseconds kFlashModulePause{1000};
constexpr Milliseconds kPassEndPause{500};

constexpr const char* kUnplugMessage = N_("Trennen Sie jetzt die USB Verbindung und mit OK bestätigen.");
constexpr const char* kUnplugCaption = N_("Achtung");

// How a phase (or a step of one) ended.
enum class Outcome {
    Done,     // go on with the pass
    Failed,   // a command failed: clean up now, no later phase
    Stopped,  // the session is asked to stop: return at once, no end command, no clean-up
};

// What a pass works on and with; the front end's request is read only here.
struct Pass {
    TesterSession& session;
    const FirmwareImages& images;
    // The set the folder is scanned into again before each flash module;
    // nothing when the images are shared and stay as their one scan took them.
    FirmwareImages* rescanned;
    const UpdateRequest& request;
    JobSink& sink;
};

struct PassState {
    bool started = false;  // some phase has begun (is about to send its begin command)
    std::uint32_t bootloaderAtStart = 0;
    std::string serialAtStart;  // the tester the pass began on, as it told its serial
    UpdatePhase phase = UpdatePhase::Bootloader;  // the phase at work
    // The technician did not confirm the cable prompt: nothing more goes to a
    // tester that was never restarted.
    bool withdrawn = false;
    UpdateOutcome outcome;                        // handed back at the end
};

// Why the command just sent failed, from how its exchange ended.
UpdateFault FaultOfLastCommand(const TesterSession& session, const UpdateOutcome& outcome)
{
    switch (session.LastExchangeResult()) {
    case kExchangeTimedOut: return UpdateFault::NoReply;
    case kExchangeWrongEcho: return UpdateFault::WrongReply;
    default: return outcome.restartWaitGaveUp ? UpdateFault::NotBackAfterRestart : UpdateFault::TesterLeft;
    }
}

// Notes which command of the pass failed and why; returns Failed.
Outcome CommandFailed(const Pass& on, PassState& pass, std::uint8_t code)
{
    UpdateOutcome& outcome = pass.outcome;
    outcome.fault = FaultOfLastCommand(on.session, outcome);
    outcome.phase = pass.phase;
    outcome.command = code;
    return Outcome::Failed;
}

PhaseEnd PhaseEndOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done: return PhaseEnd::Done;
    case Outcome::Failed: return PhaseEnd::Failed;
    case Outcome::Stopped: break;
    }
    return PhaseEnd::Stopped;
}

// A phase of the pass at work, told to the sink around its sending: begun,
// then ended as the sending ended.
template <typename Send>
Outcome RunPhase(const Pass& on, PassState& pass, UpdatePhase at, const PhaseStart& phase, Send send)
{
    pass.started = true;
    pass.phase = at;
    on.sink.PhaseBegan(phase);
    const Outcome outcome = send();
    on.sink.PhaseEnded(phase.row, PhaseEndOf(outcome));
    return outcome;
}

// What differs between the three uses of the chunk transfer.
struct TransferWiring {
    std::uint8_t dataCode;
    ProgressRow row;
};

Outcome TransferImage(const Pass& on, PassState& pass, std::size_t slotIndex, const TransferWiring& wiring)
{
    const ImageSlot& slot = on.images.Slots[slotIndex];
    pass.outcome.imagesSent.push_back({slotIndex, slot.fileName, slot.fileSize, slot.ImageTag, slot.signature.signer});
    const std::uint32_t total = slot.payloadLength;
    const std::uint8_t* next = slot.buffer;
    std::uint32_t remaining = total;
    unsigned toldPercent = kFullProgress + 1;  // nothing told yet
    while (remaining != 0) {
        const auto chunk = static_cast<std::uint8_t>(remaining < kDataChunkSize ? remaining : kDataChunkSize);
        if (!SendDataCommand(on.session, wiring.dataCode, next, chunk)) {
            return CommandFailed(on, pass, wiring.dataCode);
        }
        remaining -= chunk;
        next += chunk;

        const std::uint8_t progress = TransferProgress(remaining, total);
        if (progress != toldPercent) {
            on.sink.PhaseMoved(wiring.row, progress);
            toldPercent = progress;
        }
        on.sink.ShowChanges();
        if (on.session.StopRequested()) {
            return Outcome::Stopped;
        }
    }
    return Outcome::Done;
}

void CleanUp(const Pass& on)
{
    on.sink.ClearUpdateProgress();
    on.sink.ShowChanges();
}

// The tester's state after a poll: polls and scans run between the phases.
void Poll(const Pass& on) { PollConnection(on.session, on.sink); }

// Tells the sink where a wait for the tester stands: each step, and the
// whole seconds left of its bound whenever they change. The bound is counted
// in the pauses still to come, as the wait counts its looks at the bus. Back
// or Over ends the wait: nothing is told after it.
class WaitTeller {
public:
    WaitTeller(JobSink& sink, TesterWaitKind kind, unsigned pauses)
        : sink_(sink), told_{kind, TesterWaitStep::Over, 0}, pausesLeft_(pauses)
    {
    }

    void Tell(TesterWaitStep step)
    {
        const auto left = std::chrono::ceil<std::chrono::seconds>(kReconnectPause * pausesLeft_);
        const TesterWait now{told_.kind, step, static_cast<unsigned>(left.count())};
        if (ended_ || (anyTold_ && now == told_)) {
            return;
        }
        told_ = now;
        anyTold_ = true;
        ended_ = step == TesterWaitStep::Back || step == TesterWaitStep::Over;
        sink_.TesterWaitIs(now);
        sink_.ShowChanges();
    }
    // One pause of the wait was taken.
    void Paused() { pausesLeft_ -= pausesLeft_ != 0 ? 1 : 0; }
    // The bound from here on.
    void PausesLeft(unsigned pauses) { pausesLeft_ = pauses; }

private:
    JobSink& sink_;
    TesterWait told_;
    bool anyTold_ = false;
    bool ended_ = false;
    unsigned pausesLeft_;
};

// Polls until the tester has left (at most kReconnectPolls times), then, if it
// did leave, until it is back (again at most kReconnectPolls times). A tester
// that never leaves or never returns does not stop the pass (gaveUp tells the
// second). A close is answered after the poll in progress: the pass then
// returns as after a chunk. The seconds told are those of the whole wait.
Outcome WaitForRestart(const Pass& on, bool& gaveUp)
{
    TesterSession& s = on.session;
    WaitTeller teller(on.sink, TesterWaitKind::Restart, 2 * kReconnectPolls);
    bool left = !s.Connected.IsRaised();
    if (left) {
        teller.PausesLeft(kReconnectPolls);
    }
    teller.Tell(left ? TesterWaitStep::ForReturn : TesterWaitStep::ForLeaving);
    const auto pollAndPause = [&] {
        Poll(on);
        const bool there = s.Connected.IsRaised();
        if (!left && !there) {
            left = true;
            teller.PausesLeft(kReconnectPolls + 1);  // this pause, then the wait for its return
        }
        teller.Tell(!left ? TesterWaitStep::ForLeaving : there ? TesterWaitStep::Back : TesterWaitStep::ForReturn);
        PauseWorker(on.sink.Run(), kReconnectPause);
        teller.Paused();
        return !s.StopRequested();
    };
    const auto end = [&](Outcome outcome) {
        teller.Tell(TesterWaitStep::Over);
        return outcome;
    };
    for (unsigned poll = 0; poll < kReconnectPolls && s.Connected.IsRaised(); ++poll) {
        if (!pollAndPause()) {
            return end(Outcome::Stopped);
        }
    }
    if (s.Connected.IsRaised()) {
        return end(Outcome::Done);
    }
    for (unsigned poll = 0; poll < kReconnectPolls; ++poll) {
        if (!pollAndPause()) {
            return end(Outcome::Stopped);
        }
        if (s.Connected.IsRaised()) {
            return Outcome::Done;
        }
    }
    gaveUp = true;
    return end(Outcome::Done);
}

// After the "Achtung" box of an old bootloader the tester must be power
// cycled before anything more goes to it: unless the answer already means
// that (ConfirmMeansPowerCycled), the pass polls until the tester has left
// and is back, both within the run's unplugWaitLimit, and tells the sink
// where the wait stands. A tester that does not leave, or does not return,
// fails the pass: what it runs is unknown, so it gets nothing more.
Outcome WaitForPowerCycle(const Pass& on, PassState& pass)
{
    TesterSession& s = on.session;
    const auto probes = static_cast<unsigned>(on.sink.Run().unplugWaitLimit / kReconnectPause);
    TesterWaitStep step = TesterWaitStep::ForLeaving;
    WaitTeller teller(on.sink, TesterWaitKind::PowerCycle, probes);
    pass.outcome.powerCycleWaited = true;
    teller.Tell(step);
    for (unsigned probe = 0; probe <= probes; ++probe) {
        Poll(on);
        if (s.StopRequested()) {
            teller.Tell(TesterWaitStep::Over);
            pass.outcome.stoppedInRestartWait = true;
            return Outcome::Stopped;
        }
        const bool present = s.Connected.IsRaised();
        if (step == TesterWaitStep::ForLeaving && !present) {
            step = TesterWaitStep::ForReturn;
        } else if (step == TesterWaitStep::ForReturn && present) {
            teller.Tell(TesterWaitStep::Back);
            return Outcome::Done;
        }
        teller.Tell(step);
        if (probe < probes) {
            PauseWorker(on.sink.Run(), kReconnectPause);
            teller.Paused();
        }
    }
    teller.Tell(TesterWaitStep::Over);
    pass.outcome.fault = step == TesterWaitStep::ForLeaving ? UpdateFault::NotUnplugged : UpdateFault::NotReplugged;
    pass.outcome.phase = UpdatePhase::Bootloader;
    // The bootloader went over in full: what the tester reports now (if it
    // is there) is read again, as after any bootloader, though it gets
    // nothing more.
    s.RefreshRequest.Raise();
    Poll(on);
    return Outcome::Failed;
}

// The slot's image is checked just before its phase would begin: a slot that
// never held a valid image, or whose buffer now holds a damaged file, sends
// nothing, so the phase does not start.
bool SlotReady(const Pass& on, std::size_t slot) { return SlotIsSendable(on.images.Slots[slot]); }

// The bootloader's commands and transfer, then the tester's restart.
Outcome SendBootloader(const Pass& on, PassState& pass)
{
    TesterSession& s = on.session;
    if (!SendBareCommand(s, command::BootloaderBegin)) {
        return CommandFailed(on, pass, command::BootloaderBegin);
    }
    const Outcome sent = TransferImage(on, pass, kBootloaderSlot, {command::BootloaderData, ProgressRow::Bootloader});
    if (sent != Outcome::Done) {
        return sent;
    }
    // The tester may already be restarting; whatever the reply, go on.
    SendBareCommand(s, command::BootloaderEnd);
    pass.outcome.bootloaderSent = true;

    switch (StepAfterBootloader(pass.bootloaderAtStart, on.request.bootloaderNs, s.HwRevision.Load())) {
    case AfterBootloader::ConfirmUnplug:
        pass.withdrawn = !on.sink.AskToConfirm(kUnplugMessage, kUnplugCaption);
        if (!pass.withdrawn && !on.sink.ConfirmMeansPowerCycled()) {
            return WaitForPowerCycle(on, pass);
        }
        break;
    case AfterBootloader::RestartThenWait:
        if (!SendBareCommand(s, command::RestartDevice)) {
            return CommandFailed(on, pass, command::RestartDevice);
        }
        [[fallthrough]];
    case AfterBootloader::Wait:
        if (WaitForRestart(on, pass.outcome.restartWaitGaveUp) == Outcome::Stopped) {
            pass.outcome.stoppedInRestartWait = true;
            return Outcome::Stopped;
        }
        break;
    case AfterBootloader::Continue:
        break;
    }
    return Outcome::Done;
}

Outcome BootloaderPhase(const Pass& on, PassState& pass)
{
    if (!BootloaderPhaseDue(pass.bootloaderAtStart, on.images.FileVersions.Bootloader(), on.request.choices) ||
        !SlotReady(on, kBootloaderSlot)) {
        return Outcome::Done;
    }
    const Outcome outcome = RunPhase(on, pass, UpdatePhase::Bootloader, {ProgressRow::Bootloader},
                                     [&] { return SendBootloader(on, pass); });
    if (outcome != Outcome::Done) {
        return outcome;
    }
    on.sink.ShowChanges();
    on.session.RefreshRequest.Raise();
    Poll(on);
    // The tester that answers after its restart must be the one the pass
    // began on: another plugged into the port meanwhile gets nothing of this
    // pass. A serial that was not read (old bootloaders answer none) proves
    // nothing either way.
    const std::string& serialNow = on.session.Identity.serial;
    if (pass.serialAtStart != kUnknownText && serialNow != kUnknownText && serialNow != pass.serialAtStart) {
        pass.outcome.fault = UpdateFault::AnotherTester;
        pass.outcome.phase = UpdatePhase::Bootloader;
        return Outcome::Failed;
    }
    return Outcome::Done;
}

Outcome SendProgram(const Pass& on, PassState& pass)
{
    TesterSession& s = on.session;
    if (!SendBareCommand(s, command::ProgramBegin)) {
        return CommandFailed(on, pass, command::ProgramBegin);
    }
    const Outcome sent = TransferImage(on, pass, kProgramSlot, {command::ProgramData, ProgressRow::Program});
    if (sent != Outcome::Done) {
        return sent;
    }
    if (!SendBareCommand(s, command::ProgramEnd)) {
        return CommandFailed(on, pass, command::ProgramEnd);
    }
    return Outcome::Done;
}

Outcome ProgramPhase(const Pass& on, PassState& pass)
{
    TesterSession& s = on.session;
    if (!ProgramPhaseDue(s.DeviceVersions, on.images.FileVersions, on.request.choices) ||
        !SlotReady(on, kProgramSlot)) {
        return Outcome::Done;
    }
    const Outcome outcome =
        RunPhase(on, pass, UpdatePhase::Program, {ProgressRow::Program}, [&] { return SendProgram(on, pass); });
    if (outcome != Outcome::Done) {
        return outcome;
    }
    pass.outcome.programSent = true;
    s.RefreshRequest.Raise();
    Poll(on);
    return Outcome::Done;
}

Outcome SendFlashModule(const Pass& on, PassState& pass, unsigned j)
{
    TesterSession& s = on.session;
    const std::size_t slot = kFirstFlashSlot + j;
    pass.outcome.flashModule = static_cast<std::uint8_t>(j);
    if (!SelectFlashModule(s, static_cast<std::uint8_t>(j))) {
        return CommandFailed(on, pass, command::SelectFlashModule);
    }
    // Show module j's versions while it is sent.
    on.sink.ShowFlashModule(static_cast<int>(j));
    s.RefreshRequest.Raise();
    Poll(on);
    if (on.rescanned != nullptr) {
        ScanFirmwareFolder(*on.rescanned, s.HwRevision.Load(), on.request.firmwareFolder, on.sink);
    }
    on.sink.ShowChanges();

    // The scan may have found the file damaged or gone since the module was
    // chosen; its transfer has begun, so this pass ends as after a failure.
    if (!SlotReady(on, slot)) {
        pass.outcome.fault = UpdateFault::ImageDamaged;
        pass.outcome.phase = pass.phase;
        return Outcome::Failed;
    }
    const Outcome sent = TransferImage(on, pass, slot, {command::FlashData, ProgressRow::Flash});
    if (sent != Outcome::Done) {
        return sent;
    }
    if (!SendBareCommand(s, command::FlashEnd)) {
        return CommandFailed(on, pass, command::FlashEnd);
    }
    pass.outcome.flashModulesSent.push_back(static_cast<std::uint8_t>(j));
    pass.outcome.flashModule.reset();
    s.RefreshRequest.Raise();
    Poll(on);
    on.sink.ShowChanges();
    PauseWorker(on.sink.Run(), kFlashModulePause);
    return Outcome::Done;
}

bool FlashModuleGoes(const Pass& on, unsigned j, std::uint8_t selection)
{
    const TesterSession& s = on.session;
    return FlashModuleDue(j, s.DeviceVersions, on.images.FileVersions, on.request.choices, selection,
                          s.HwRevision.Load()) &&
           SlotReady(on, kFirstFlashSlot + j);
}

Outcome FlashPhase(const Pass& on, PassState& pass)
{
    const int taken = on.request.flashSelection;
    const auto selection = static_cast<std::uint8_t>(taken);
    // How many modules the phase expects, for "module 5 of 13"; each module
    // is still decided when its turn comes.
    unsigned expected = 0;
    for (unsigned j = 0; j < kFlashModuleCount; ++j) {
        expected += FlashModuleGoes(on, j, selection) ? 1 : 0;
    }
    unsigned place = 0;
    for (unsigned j = 0; j < kFlashModuleCount; ++j) {
        // Decided on the versions as the polls and scans of earlier modules left them.
        if (!FlashModuleGoes(on, j, selection)) {
            continue;
        }
        ++place;
        const PhaseStart module{ProgressRow::Flash, static_cast<int>(j), place, std::max(expected, place)};
        const Outcome sent =
            RunPhase(on, pass, UpdatePhase::Flash, module, [&] { return SendFlashModule(on, pass, j); });
        if (sent != Outcome::Done) {
            return sent;
        }
    }
    if (place != 0) {
        on.sink.ShowFlashModule(taken);
        on.sink.ShowChanges();
    }
    return Outcome::Done;
}

} // namespace

namespace {

UpdateOutcome RunPass(TesterSession& session, const FirmwareImages& images, FirmwareImages* rescanned,
                      const UpdateRequest& request, JobSink& sink)
{
    // Without a tester a press of "Update:" waits for the next pass.
    if (session.Connected.Load() != 1) {
        UpdateOutcome none;
        none.end = UpdateEnd::Failed;
        none.fault = UpdateFault::NoTester;
        return none;
    }
    const Pass on{session, images, rescanned, request, sink};
    PassState pass;
    // The bootloader phase decides on this value throughout, even after a poll
    // has read the updated bootloader's version.
    pass.bootloaderAtStart = session.DeviceVersions.Bootloader();
    pass.serialAtStart = session.Identity.serial;

    for (Outcome (*phase)(const Pass&, PassState&) : {&BootloaderPhase, &ProgramPhase, &FlashPhase}) {
        const Outcome outcome = phase(on, pass);
        if (outcome == Outcome::Stopped) {
            pass.outcome.end = UpdateEnd::Stopped;
            return pass.outcome;
        }
        if (outcome == Outcome::Failed) {
            CleanUp(on);
            pass.outcome.end = UpdateEnd::Failed;
            return pass.outcome;
        }
        if (pass.withdrawn) {
            break;
        }
    }

    if (!pass.started) {
        return pass.outcome;  // NothingDue
    }
    // The tester left for its restart and never came back, and nothing after
    // the bootloader was due to find that out: what it runs now is unknown,
    // so the pass ends as failed, never as done.
    if (pass.outcome.restartWaitGaveUp) {
        CleanUp(on);
        pass.outcome.end = UpdateEnd::Failed;
        pass.outcome.fault = UpdateFault::NotBackAfterRestart;
        pass.outcome.phase = UpdatePhase::Bootloader;
        return pass.outcome;
    }
    PauseWorker(sink.Run(), kPassEndPause);
    CleanUp(on);
    pass.outcome.end = UpdateEnd::Done;
    return pass.outcome;
}

} // namespace

UpdateOutcome RunUpdatePass(TesterSession& session, FirmwareImages& images, const UpdateRequest& request,
                            JobSink& sink)
{
    return RunPass(session, images, &images, request, sink);
}

UpdateOutcome RunUpdatePassOnSharedImages(TesterSession& session, const FirmwareImages& images,
                                          const UpdateRequest& request, JobSink& sink)
{
    return RunPass(session, images, nullptr, request, sink);
}

} // namespace tolvane
