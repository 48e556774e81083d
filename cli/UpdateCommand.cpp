// "update": one update pass as the window runs it after "Update:" (or with
// "Auto mode"), with its lines and exit status taken from the pass's outcome;
// a pass that started a phase leaves a record in the service history.

#include <algorithm>
#include <optional>
#include <string>

#include "history/HistoryRecords.h"
#include "cli/CliJobs.h"
#include "cli/HistoryCommand.h"
#include "cli/ModuleNames.h"
#include "common/DisplayFormat.h"
#include "device/Commands.h"
#include "firmware/ImageSlotTable.h"
#include "firmware/UpdateDecisions.h"
#include "firmware/UpdateEngine.h"
#include "status/ConnectionPoll.h"

namespace tolvane::cli {

namespace {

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
bool PassWillAskToUnplug(const JobContext& context, const UpdateRequest& request)
{
    const TesterSession& s = context.session;
    const std::uint32_t bootloader = s.DeviceVersions.Bootloader();
    return BootloaderPhaseDue(bootloader, context.images.FileVersions.Bootloader(), request.choices) &&
           SlotIsSendable(context.images.Slots[kBootloaderSlot]) &&
           StepAfterBootloader(bootloader, request.bootloaderNs, s.HwRevision.Load()) ==
               AfterBootloader::ConfirmUnplug;
}

// The pass the options ask for: the rows named, "Auto mode" with --auto; the
// tester is always told to restart after its bootloader where it can.
UpdateRequest RequestOf(const CliCommand& command, const std::string& folder)
{
    UpdateRequest request;
    request.choices = ChoicesOf(command);
    request.bootloaderNs = true;
    request.flashSelection = static_cast<int>(command.flashModule.value_or(0));
    request.firmwareFolder = folder;
    return request;
}

// The pattern of the slot's image files as the scan before the pass chose
// them: a tester gone by the end of the pass no longer has a revision.
std::string SlotPattern(std::size_t slot, std::uint8_t scanRevision)
{
    std::string pattern = "*";
    pattern += SlotExtension(slot, scanRevision);
    return pattern;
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

// What failed and why, in one phrase.
std::string FailureText(const UpdateOutcome& outcome)
{
    const std::string module = outcome.flashModule && *outcome.flashModule < kFlashModuleCount
                                   ? FlashModuleName(*outcome.flashModule)
                                   : std::string();
    const std::string what = CommandName(outcome.command) + (module.empty() ? "" : " for " + module);
    switch (outcome.fault) {
    case UpdateFault::NoTester: return "no tester is connected";
    case UpdateFault::ImageDamaged:
        return "the image file of " + (module.empty() ? std::string("a module") : module) +
               " was found damaged or gone when it was to be sent";
    case UpdateFault::NoReply: return what + " got no reply in time";
    case UpdateFault::WrongReply: return what + " got a reply with another code";
    case UpdateFault::TesterLeft: return what + " failed: the tester left";
    case UpdateFault::NotBackAfterRestart: return what + " failed: the tester did not come back after its restart";
    case UpdateFault::None: break;
    }
    return what + " failed";
}

// The lines after the pass and the exit status; the record takes the command
// line's verdict where it is stricter than the pass's own end.
int Conclude(const JobContext& context, const UpdateOutcome& outcome, const VersionSet& before,
             std::uint8_t scanRevision, HistoryRecord& record)
{
    const CliCommand& command = context.command;
    const VersionSet& after = context.session.DeviceVersions;
    const IdentityTexts& afterTexts = context.session.Identity;

    if (outcome.bootloaderSent) {
        context.Out("bootloader: sent; " + Change(before.Bootloader(), after.Bootloader(), afterTexts.bootloader));
    }
    if (outcome.programSent) {
        context.Out("program: sent" + ProgramChanges(before, after, afterTexts));
    }
    for (const std::uint8_t j : outcome.flashModulesSent) {
        if (j < kFlashModuleCount) {
            context.Out(FlashModuleName(j) + ": sent; " + Change(before.Flash(j), after.Flash(j), afterTexts.flash[j]));
        }
    }

    if (const std::optional<std::string>& failure = context.sink.PromptFailure()) {
        // A stop ends the prompt's wait too: then it is a stop, said as before.
        const bool stopped = !ServiceState.RunningFlag.IsRaised();
        record.outcome = stopped ? "stopped" : "failed";
        record.step = "unplug prompt";
        record.reason = *failure;
        return stopped ? context.Stopped("update failed: " + *failure) : context.Fail("update failed: " + *failure);
    }
    if (outcome.end == UpdateEnd::Stopped) {
        return context.Stopped("update interrupted: the pass stopped after the chunk in flight, without its end "
                            "command; run the update again");
    }
    if (outcome.end == UpdateEnd::Failed) {
        return context.Fail("update failed: " + FailureText(outcome) + "; the pass was ended and its progress cleared");
    }

    // Rows asked for by name that the pass did not send: the engine sends no
    // image that failed its checksum or was never found.
    std::string refused;
    const auto refuse = [&](const std::string& name, std::size_t slot) {
        refused += refused.empty() ? "" : ", ";
        refused += name + " (no valid " + SlotPattern(slot, scanRevision) + " file)";
    };
    if (command.bootloader && !outcome.bootloaderSent) {
        refuse(std::string(kBootloaderName), kBootloaderSlot);
    }
    if (command.program && !outcome.programSent) {
        refuse("program", kProgramSlot);
    }
    if (command.flashModule) {
        const auto& sent = outcome.flashModulesSent;
        if (std::find(sent.begin(), sent.end(), *command.flashModule) == sent.end()) {
            refuse(FlashModuleName(*command.flashModule), kFirstFlashSlot + *command.flashModule);
        }
    }
    if (!refused.empty()) {
        record.outcome = "refused";
        record.reason = "not sent: " + refused;
        return context.Fail("update refused: not sent: " + refused + " in " + context.folder);
    }
    if (outcome.end == UpdateEnd::NothingDue) {
        context.Out("nothing to update: no module of the tester is older than its image file in " + context.folder);
    }
    return kExitDone;
}

} // namespace

TesterUpdate UpdateTester(const JobContext& context, PassImages images)
{
    TesterSession& s = context.session;
    const CliCommand& command = context.command;
    const UpdateRequest request = RequestOf(command, context.folder);
    TesterUpdate update;
    if (!command.yes && !context.system.stdinIsTerminal && PassWillAskToUnplug(context, request)) {
        update.status = context.Fail("update refused: the tester's bootloader is older than " +
                                     FormatVersion(kRestartingBootloaderVersion) +
                                     ", so after its update the USB cable must be pulled and the prompt confirmed; "
                                     "run from a terminal or with --yes");
        return update;
    }
    const VersionSet before = s.DeviceVersions;
    const std::uint8_t scanRevision = s.HwRevision.Load();
    HistoryJobRun run;
    update.outcome = RunWithProgress(context, run, [&](TesterSession& session, JobSink& sink) {
        return images == PassImages::Shared ? RunUpdatePassOnSharedImages(session, context.images, request, sink)
                                            : RunUpdatePass(session, context.images, request, sink);
    });
    update.passRan = true;
    update.record = UpdateHistoryRecord(run, update.outcome);
    update.status = Conclude(context, update.outcome, before, scanRevision, update.record);
    update.keep = UpdatePassStartedAPhase(update.outcome);
    return update;
}

int RunUpdateCommand(const JobContext& context)
{
    const TesterUpdate update = UpdateTester(context, PassImages::Own);
    if (update.passRan) {
        FinishJobRecord(context, update.record, update.keep);
    }
    return update.status;
}

} // namespace tolvane::cli
