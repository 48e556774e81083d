// "update": one update pass as the window runs it after "Update:" (or with
// "Auto mode"), with its outcome read from the commands it sent.

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "cli/CliJobs.h"
#include "cli/ModuleNames.h"
#include "cli/ProgressWatcher.h"
#include "common/DisplayFormat.h"
#include "common/ServiceState.h"
#include "device/Commands.h"
#include "firmware/ImageSlotTable.h"
#include "firmware/UpdateDecisions.h"
#include "firmware/UpdateEngine.h"
#include "status/ConnectionPoll.h"

namespace tolvane::cli {

namespace {

// The commands whose failure ends a pass (BootloaderEnd's outcome is ignored,
// and the identity queries of its polls only leave "Unbekannt").
constexpr std::array<std::uint8_t, 9> kPassCommands{
    command::BootloaderBegin, command::BootloaderData, command::RestartDevice,
    command::ProgramBegin,    command::ProgramData,    command::ProgramEnd,
    command::SelectFlashModule, command::FlashData,    command::FlashEnd,
};

bool EndsThePass(std::uint8_t code)
{
    return std::find(kPassCommands.begin(), kPassCommands.end(), code) != kPassCommands.end();
}

UpdateChoices ChoicesOf(const CliCommand& command)
{
    UpdateChoices choices;
    choices.autoMode = command.autoMode;
    choices.manualRequest = command.RowsTicked();
    choices.updateBootloader = command.bootloader;
    choices.updatePrograms = command.program;
    choices.updateFlash = command.flashModule.has_value();
    return choices;
}

// Whether the pass is going to show the old bootloader's "Achtung" box: the
// engine's own decisions, on the versions and the image it will work with.
bool PassWillAskToUnplug(const CliCommand& command)
{
    const SharedState& s = ServiceState;
    const std::uint32_t bootloader = s.DeviceVersions.Bootloader();
    return BootloaderPhaseDue(bootloader, s.FileVersions.Bootloader(), ChoicesOf(command)) &&
           SlotIsSendable(s.Slots[kBootloaderSlot]) &&
           StepAfterBootloader(bootloader, true, s.HwRevision.Load()) == AfterBootloader::ConfirmUnplug;
}

// The pattern of the slot's image files as the scan before the pass chose
// them: a tester gone by the end of the pass no longer has a revision.
std::string SlotPattern(std::size_t slot, std::uint8_t scanRevision)
{
    return "*" + std::string(SlotExtension(slot, scanRevision));
}

constexpr const char* kNotReadAfterwards = "the tester's version could not be read afterwards";

bool ReadAfterwards(const std::string& text) { return text != kUnknownText; }

// From the versions that the pass's last identity refresh read, after the
// transfer: a tester that has gone (or did not answer) gets no version claimed.
std::string Change(std::uint32_t before, std::uint32_t after, const std::string& afterText)
{
    if (!ReadAfterwards(afterText)) {
        return kNotReadAfterwards;
    }
    if (before == after) {
        return "tester at " + afterText;
    }
    return "tester now " + afterText + ", was " + FormatVersionOrUnknown(before);
}

std::string ProgramChanges(const VersionSet& before, const VersionSet& after, const IdentityTexts& afterTexts)
{
    std::string changes;
    bool anyRead = false;
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        const std::string& text = afterTexts.modules[i];
        anyRead = anyRead || ReadAfterwards(text);
        if (ReadAfterwards(text) && before.Module(i) != after.Module(i)) {
            changes += changes.empty() ? "; " : ", ";
            changes += std::string(ProgramModuleName(i)) + " " + FormatVersionOrUnknown(before.Module(i)) + " -> " +
                       text;
        }
    }
    return anyRead ? changes : std::string("; the tester's versions could not be read afterwards");
}

// The flash module a failed exchange belongs to: the one it selects, or the
// last one selected before it.
std::string FailedWhere(const FailedExchange& failure, const ExchangeAccount& account)
{
    if (failure.code == command::SelectFlashModule && failure.firstPayloadByte < kFlashModuleCount) {
        return " for " + FlashModuleName(failure.firstPayloadByte);
    }
    if ((failure.code == command::FlashData || failure.code == command::FlashEnd) &&
        !account.flashModulesSelected.empty() && account.flashModulesSelected.back() < kFlashModuleCount) {
        return " for " + FlashModuleName(account.flashModulesSelected.back());
    }
    return "";
}

} // namespace

int RunUpdateCommand(const JobContext& context)
{
    SharedState& s = ServiceState;
    const CliCommand& command = context.command;
    if (!command.yes && !context.system.stdinIsTerminal && PassWillAskToUnplug(command)) {
        return context.Fail("update refused: the tester's bootloader is older than " +
                            FormatVersion(kRestartingBootloaderVersion) +
                            ", so after its update the USB cable must be pulled and the prompt confirmed; run from "
                            "a terminal or with --yes");
    }
    if (command.RowsTicked()) {
        s.UpdateRequest.Raise();  // "Update:" pressed
    }
    const VersionSet before = s.DeviceVersions;
    const std::uint8_t scanRevision = s.HwRevision.Load();
    context.recorder.Restart();
    {
        ProgressTracker tracker(context.console);
        ProgressWatcher watcher(tracker, context.panel, context.system.progressInterval);
        watcher.Start();
        RunUpdatePass(context.panel);
    }
    const ExchangeAccount& account = context.recorder.Account();
    const VersionSet& after = s.DeviceVersions;
    const IdentityTexts& afterTexts = LastIdentityTexts();

    // What went whole: an image counts as sent once its end command went out
    // (BootloaderEnd's outcome is ignored) or was answered.
    const bool bootloaderSent = account.sent[command::BootloaderEnd] != 0;
    const bool programSent = account.answered[command::ProgramEnd] != 0;
    std::vector<std::uint8_t> flashSent = account.flashModulesSelected;
    flashSent.resize(std::min<std::size_t>(flashSent.size(), account.answered[command::FlashEnd]));
    if (bootloaderSent) {
        context.Out("bootloader: sent; " + Change(before.Bootloader(), after.Bootloader(), afterTexts.bootloader));
    }
    if (programSent) {
        context.Out("program: sent" + ProgramChanges(before, after, afterTexts));
    }
    for (const std::uint8_t j : flashSent) {
        if (j < kFlashModuleCount) {
            context.Out(FlashModuleName(j) + ": sent; " + Change(before.Flash(j), after.Flash(j), afterTexts.flash[j]));
        }
    }

    if (const std::optional<std::string>& failure = context.panel.PromptFailure()) {
        return context.Fail("update failed: " + *failure);
    }
    if (!s.RunningFlag.IsRaised()) {
        return context.Fail("update interrupted: the pass stopped after the chunk in flight, without its end "
                            "command; run the update again");
    }
    for (const FailedExchange& failure : account.failures) {
        if (EndsThePass(failure.code)) {
            return context.Fail("update failed: " + CommandName(failure.code) + FailedWhere(failure, account) +
                                " got " + ExchangeResultText(failure.result) +
                                "; the pass was ended and its progress cleared");
        }
    }

    // Rows asked for by name that the pass did not send: the engine sends no
    // image that failed its checksum or was never found.
    std::string refused;
    const auto refuse = [&](const std::string& name, std::size_t slot) {
        refused += refused.empty() ? "" : ", ";
        refused += name + " (no valid " + SlotPattern(slot, scanRevision) + " file)";
    };
    if (command.bootloader && !bootloaderSent) {
        refuse(std::string(kBootloaderName), kBootloaderSlot);
    }
    if (command.program && !programSent) {
        refuse("program", kProgramSlot);
    }
    if (command.flashModule) {
        const auto& selected = account.flashModulesSelected;
        if (std::find(selected.begin(), selected.end(), *command.flashModule) == selected.end()) {
            refuse(FlashModuleName(*command.flashModule), kFirstFlashSlot + *command.flashModule);
        }
    }
    if (!refused.empty()) {
        return context.Fail("update refused: not sent: " + refused + " in " + context.folder);
    }
    if (!bootloaderSent && !programSent && account.flashModulesSelected.empty()) {
        context.Out("nothing to update: no module of the tester is older than its image file in " + context.folder);
    }
    return kExitDone;
}

} // namespace tolvane::cli
