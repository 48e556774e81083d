#include "firmware/UpdateEngine.h"

#include <cstdint>
#include <string>

#include "common/DisplayFormat.h"
#include "common/Pacing.h"
#include "common/ServiceState.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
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

constexpr const char* kUnplugMessage = "Trennen Sie jetzt die USB Verbindung und mit OK bestätigen.";
constexpr const char* kUnplugCaption = "Achtung";

// How a phase (or a step of one) ended.
enum class Outcome {
    Done,     // go on with the pass
    Failed,   // a command failed: clean up now, no later phase
    Stopped,  // the dialog is closing: return at once, no end command, no clean-up
};

struct PassState {
    bool started = false;  // some phase has begun (is about to send its begin command)
    std::uint32_t bootloaderAtStart = 0;
    UpdatePhase phase = UpdatePhase::Bootloader;  // the phase at work
    UpdateOutcome outcome;                        // handed back at the end
};

// Why the command just sent failed, from how its exchange ended.
UpdateFault FaultOfLastCommand(const UpdateOutcome& outcome)
{
    switch (LastExchangeResult()) {
    case kExchangeTimedOut: return UpdateFault::NoReply;
    case kExchangeWrongEcho: return UpdateFault::WrongReply;
    default: return outcome.restartWaitGaveUp ? UpdateFault::NotBackAfterRestart : UpdateFault::TesterLeft;
    }
}

// Notes which command of the pass failed and why; returns Failed.
Outcome CommandFailed(PassState& pass, std::uint8_t code)
{
    UpdateOutcome& outcome = pass.outcome;
    outcome.fault = FaultOfLastCommand(outcome);
    outcome.phase = pass.phase;
    outcome.command = code;
    return Outcome::Failed;
}

// What differs between the three uses of the chunk transfer.
struct TransferWiring {
    std::uint8_t dataCode;
    SharedByte& progress;
    PanelText label;
    bool doneTextAtFull;  // the program phase writes "Fertig" when it reaches 100
};

Outcome TransferImage(CPanelData& dlg, PassState& pass, std::size_t slotIndex, const TransferWiring& wiring)
{
    SharedState& s = ServiceState;
    const ImageSlot& slot = s.Slots[slotIndex];
    pass.outcome.imagesSent.push_back({slotIndex, slot.fileName, slot.fileSize, slot.ImageTag});
    const std::uint32_t total = slot.payloadLength;
    const std::uint8_t* next = slot.buffer;
    std::uint32_t remaining = total;
    unsigned shownPercent = kFullProgress + 1;  // nothing shown yet
    while (remaining != 0) {
        const auto chunk = static_cast<std::uint8_t>(remaining < kDataChunkSize ? remaining : kDataChunkSize);
        if (!SendDataCommand(wiring.dataCode, next, chunk)) {
            return CommandFailed(pass, wiring.dataCode);
        }
        remaining -= chunk;
        next += chunk;

        const std::uint8_t progress = TransferProgress(remaining, total);
        wiring.progress.Store(progress);
        // Rewriting an unchanged label shows nothing new; skip it.
        if (progress < kFullProgress && progress != shownPercent) {
            dlg.SetText(wiring.label, FormatPercent(progress));
            shownPercent = progress;
        } else if (progress == kFullProgress && wiring.doneTextAtFull && shownPercent != kFullProgress) {
            dlg.SetText(wiring.label, kDoneText);
            shownPercent = kFullProgress;
        }
        s.PanelUpdateRequest.Raise();
        if (!s.RunningFlag.IsRaised()) {
            return Outcome::Stopped;
        }
    }
    return Outcome::Done;
}

UpdateChoices TakeChoices(const CPanelData& dlg)
{
    UpdateChoices choices;
    choices.autoMode = dlg.Check(&PanelValues::m_AutoMode) != 0;
    choices.manualRequest = ServiceState.UpdateLatch.Load() == 1;
    choices.updateBootloader = dlg.Check(&PanelValues::m_UpdateBootloader) != 0;
    choices.updatePrograms = dlg.Check(&PanelValues::m_UpdatePrograms) != 0;
    choices.updateFlash = dlg.Check(&PanelValues::m_UpdateFlash) != 0;
    return choices;
}

void CleanUp(CPanelData& dlg)
{
    SharedState& s = ServiceState;
    s.BootloaderProgress.Store(0);
    s.ProgramProgress.Store(0);
    s.FlashProgress.Store(0);
    dlg.SetTexts([](PanelValues& v) {
        v.m_BootloaderProgressText.clear();
        v.m_ProgramProgressText.clear();
        v.m_FlashProgressText.clear();
    });
    s.PanelUpdateRequest.Raise();
}

// Polls until the tester has left (at most kReconnectPolls times), then, if it
// did leave, until it is back (again at most kReconnectPolls times). A tester
// that never leaves or never returns does not stop the pass (gaveUp tells the
// second). A close is answered after the poll in progress: the pass then
// returns as after a chunk.
Outcome WaitForRestart(CPanelData& dlg, bool& gaveUp)
{
    SharedState& s = ServiceState;
    const auto pollAndPause = [&] {
        PollConnection(dlg);
        PauseWorker(dlg.Run(), kReconnectPause);
        return s.RunningFlag.IsRaised();
    };
    for (unsigned poll = 0; poll < kReconnectPolls && s.Connected.IsRaised(); ++poll) {
        if (!pollAndPause()) {
            return Outcome::Stopped;
        }
    }
    if (s.Connected.IsRaised()) {
        return Outcome::Done;
    }
    for (unsigned poll = 0; poll < kReconnectPolls; ++poll) {
        if (!pollAndPause()) {
            return Outcome::Stopped;
        }
        if (s.Connected.IsRaised()) {
            return Outcome::Done;
        }
    }
    gaveUp = true;
    return Outcome::Done;
}

// The slot's image is checked just before its phase would begin: a slot that
// never held a valid image, or whose buffer now holds a damaged file, sends
// nothing, so the phase does not start.
bool SlotReady(std::size_t slot) { return SlotIsSendable(ServiceState.Slots[slot]); }

Outcome BootloaderPhase(CPanelData& dlg, PassState& pass)
{
    SharedState& s = ServiceState;
    if (!BootloaderPhaseDue(pass.bootloaderAtStart, s.FileVersions.Bootloader(), TakeChoices(dlg)) ||
        !SlotReady(kBootloaderSlot)) {
        return Outcome::Done;
    }
    pass.started = true;
    pass.phase = UpdatePhase::Bootloader;
    if (!SendBareCommand(command::BootloaderBegin)) {
        return CommandFailed(pass, command::BootloaderBegin);
    }
    const Outcome sent = TransferImage(dlg, pass, kBootloaderSlot,
                                       {command::BootloaderData, s.BootloaderProgress,
                                        &PanelValues::m_BootloaderProgressText, false});
    if (sent != Outcome::Done) {
        return sent;
    }
    // The tester may already be restarting; whatever the reply, go on.
    SendBareCommand(command::BootloaderEnd);
    pass.outcome.bootloaderSent = true;

    const bool bootloaderNs = dlg.Check(&PanelValues::m_BootloaderNs) != 0;
    switch (StepAfterBootloader(pass.bootloaderAtStart, bootloaderNs, s.HwRevision.Load())) {
    case AfterBootloader::ConfirmUnplug:
        dlg.ShowMessage(kUnplugMessage, kUnplugCaption);
        break;
    case AfterBootloader::RestartThenWait:
        if (!SendBareCommand(command::RestartDevice)) {
            return CommandFailed(pass, command::RestartDevice);
        }
        [[fallthrough]];
    case AfterBootloader::Wait:
        if (WaitForRestart(dlg, pass.outcome.restartWaitGaveUp) == Outcome::Stopped) {
            return Outcome::Stopped;
        }
        break;
    case AfterBootloader::Continue:
        break;
    }

    dlg.SetText(&PanelValues::m_BootloaderProgressText, kDoneText);
    s.PanelUpdateRequest.Raise();
    s.RefreshRequest.Raise();
    PollConnection(dlg);
    return Outcome::Done;
}

Outcome ProgramPhase(CPanelData& dlg, PassState& pass)
{
    SharedState& s = ServiceState;
    if (!ProgramPhaseDue(s.DeviceVersions, s.FileVersions, TakeChoices(dlg)) || !SlotReady(kProgramSlot)) {
        return Outcome::Done;
    }
    pass.started = true;
    pass.phase = UpdatePhase::Program;
    if (!SendBareCommand(command::ProgramBegin)) {
        return CommandFailed(pass, command::ProgramBegin);
    }
    const Outcome sent = TransferImage(
        dlg, pass, kProgramSlot,
        {command::ProgramData, s.ProgramProgress, &PanelValues::m_ProgramProgressText, true});
    if (sent != Outcome::Done) {
        return sent;
    }
    if (!SendBareCommand(command::ProgramEnd)) {
        return CommandFailed(pass, command::ProgramEnd);
    }
    pass.outcome.programSent = true;
    s.RefreshRequest.Raise();
    PollConnection(dlg);
    return Outcome::Done;
}

Outcome SendFlashModule(CPanelData& dlg, PassState& pass, unsigned j)
{
    SharedState& s = ServiceState;
    const std::size_t slot = kFirstFlashSlot + j;
    pass.outcome.flashModule = static_cast<std::uint8_t>(j);
    if (!SelectFlashModule(static_cast<std::uint8_t>(j))) {
        return CommandFailed(pass, command::SelectFlashModule);
    }
    // Show module j's versions on the panel while it is sent.
    dlg.SelectFlash(static_cast<int>(j));
    s.RefreshRequest.Raise();
    PollConnection(dlg);
    ScanFirmwareFolder(dlg);
    s.PanelUpdateRequest.Raise();

    // The scan may have found the file damaged or gone since the module was
    // chosen; its transfer has begun, so this pass ends as after a failure.
    if (!SlotReady(slot)) {
        pass.outcome.fault = UpdateFault::ImageDamaged;
        pass.outcome.phase = pass.phase;
        return Outcome::Failed;
    }
    const Outcome sent = TransferImage(
        dlg, pass, slot, {command::FlashData, s.FlashProgress, &PanelValues::m_FlashProgressText, false});
    if (sent != Outcome::Done) {
        return sent;
    }
    if (!SendBareCommand(command::FlashEnd)) {
        return CommandFailed(pass, command::FlashEnd);
    }
    pass.outcome.flashModulesSent.push_back(static_cast<std::uint8_t>(j));
    pass.outcome.flashModule.reset();
    s.RefreshRequest.Raise();
    PollConnection(dlg);
    s.PanelUpdateRequest.Raise();
    PauseWorker(dlg.Run(), kFlashModulePause);
    return Outcome::Done;
}

Outcome FlashPhase(CPanelData& dlg, PassState& pass)
{
    SharedState& s = ServiceState;
    const int taken = dlg.FlashSelection();
    const auto selection = static_cast<std::uint8_t>(taken);
    bool anySent = false;
    for (unsigned j = 0; j < kFlashModuleCount; ++j) {
        // Decided on the versions as the polls and scans of earlier modules left them.
        if (!FlashModuleDue(j, s.DeviceVersions, s.FileVersions, TakeChoices(dlg), selection, s.HwRevision.Load()) ||
            !SlotReady(kFirstFlashSlot + j)) {
            continue;
        }
        pass.started = true;
        pass.phase = UpdatePhase::Flash;
        anySent = true;
        const Outcome sent = SendFlashModule(dlg, pass, j);
        if (sent != Outcome::Done) {
            return sent;
        }
    }
    if (anySent) {
        dlg.SetText(&PanelValues::m_FlashProgressText, kDoneText);
        dlg.SelectFlash(taken);
        s.PanelUpdateRequest.Raise();
    }
    return Outcome::Done;
}

} // namespace

UpdateOutcome RunUpdatePass(CPanelData& dlg)
{
    SharedState& s = ServiceState;
    // Without a tester a press of "Update:" waits for the next pass.
    if (s.Connected.Load() != 1) {
        UpdateOutcome none;
        none.end = UpdateEnd::Failed;
        none.fault = UpdateFault::NoTester;
        return none;
    }
    s.UpdateLatch.Store(s.UpdateRequest.Load());
    s.UpdateRequest.Clear();

    PassState pass;
    // The bootloader phase decides on this value throughout, even after a poll
    // has read the updated bootloader's version.
    pass.bootloaderAtStart = s.DeviceVersions.Bootloader();

    for (Outcome (*phase)(CPanelData&, PassState&) : {&BootloaderPhase, &ProgramPhase, &FlashPhase}) {
        const Outcome outcome = phase(dlg, pass);
        if (outcome == Outcome::Stopped) {
            pass.outcome.end = UpdateEnd::Stopped;
            return pass.outcome;
        }
        if (outcome == Outcome::Failed) {
            CleanUp(dlg);
            pass.outcome.end = UpdateEnd::Failed;
            return pass.outcome;
        }
    }

    if (!pass.started) {
        return pass.outcome;  // NothingDue
    }
    PauseWorker(dlg.Run(), kPassEndPause);
    s.UpdateLatch.Clear();
    CleanUp(dlg);
    pass.outcome.end = UpdateEnd::Done;
    return pass.outcome;
}

} // namespace tolvane
