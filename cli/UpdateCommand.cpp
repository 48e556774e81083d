// "update": one update pass as the window runs it after "Update:" (or with
// "Auto mode"), with its lines and exit status taken from the pass's outcome;
// a pass that started a phase leaves a record in the service history.

#include <algorithm>
#include <optional>
#include <string>

#include "history/HistoryRecords.h"
#include "service/MessageCatalogues.h"
#include "common/Translatable.h"
#include "cli/CliJobs.h"
#include "cli/HistoryCommand.h"
#include "cli/ModuleNames.h"
#include "cli/SignatureTexts.h"
#include "common/DisplayFormat.h"
#include "common/EscapedText.h"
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

// The pattern of the slot's image files as the scan before the pass chose
// them: a tester gone by the end of the pass no longer has a revision.
std::string SlotPattern(std::size_t slot, std::uint8_t scanRevision)
{
    std::string pattern = "*";
    pattern += SlotExtension(slot, scanRevision);
    return pattern;
}

constexpr const char* kNotReadAfterwards = N_("the tester's version could not be read afterwards");

bool ReadAfterwards(const std::string& text) { return text != kUnknownText; }

// From the versions that the pass's last identity refresh read, after the
// transfer: a tester that has gone (or did not answer) gets no version claimed.
std::string Change(std::uint32_t before, std::uint32_t after, const std::string& afterText)
{
    if (!ReadAfterwards(afterText)) {
        return Tr(kNotReadAfterwards);
    }
    if (before == after) {
        return FillIn(Tr("tester at {1}"), {afterText});
    }
    return FillIn(Tr("tester now {1}, was {2}"), {afterText, Translated(FormatVersionOrUnknown(before))});
}

// "program: sent", with the modules whose version changed.
std::string ProgramLine(const VersionSet& before, const VersionSet& after, const IdentityTexts& afterTexts)
{
    std::string changes;
    bool anyRead = false;
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        const std::string& text = afterTexts.modules[i];
        anyRead = anyRead || ReadAfterwards(text);
        if (ReadAfterwards(text) && before.Module(i) != after.Module(i)) {
            changes += changes.empty() ? "" : ", ";
            changes += std::string(ProgramModuleName(i)) + " " + Translated(FormatVersionOrUnknown(before.Module(i))) +
                       " -> " + text;
        }
    }
    if (!anyRead) {
        return Tr("program: sent; the tester's versions could not be read afterwards");
    }
    return changes.empty() ? Tr("program: sent") : FillIn(Tr("program: sent; {1}"), {changes});
}

// What failed and why, in one phrase.
std::string FailureText(const UpdateOutcome& outcome)
{
    const std::string module = outcome.flashModule && *outcome.flashModule < kFlashModuleCount
                                   ? FlashModuleName(*outcome.flashModule)
                                   : std::string();
    const std::string what =
        module.empty() ? CommandName(outcome.command) : FillIn(Tr("{1} for {2}"), {CommandName(outcome.command), module});
    switch (outcome.fault) {
    case UpdateFault::NoTester: return Tr("no tester is connected");
    case UpdateFault::ImageDamaged:
        return module.empty() ? Tr("the image file of a module was found damaged or gone when it was to be sent")
                              : FillIn(Tr("the image file of {1} was found damaged or gone when it was to be sent"),
                                       {module});
    case UpdateFault::NoReply: return FillIn(Tr("{1} got no reply in time"), {what});
    case UpdateFault::WrongReply: return FillIn(Tr("{1} got a reply with another code"), {what});
    case UpdateFault::TesterLeft: return FillIn(Tr("{1} failed: the tester left"), {what});
    case UpdateFault::AnotherTester:
        return Tr("another tester answered on the tester's port after its restart; nothing more was sent");
    // With --yes the prompt's words say these (PowerCycleRefusal).
    case UpdateFault::NotUnplugged: return Tr("the tester was not unplugged after its bootloader update");
    case UpdateFault::NotReplugged: return Tr("the tester did not come back after it was unplugged");
    case UpdateFault::NotBackAfterRestart:
        if (outcome.command == 0) {
            return Tr("the tester did not come back after its restart");
        }
        return FillIn(Tr("{1} failed: the tester did not come back after its restart"), {what});
    case UpdateFault::None: break;
    }
    return FillIn(Tr("{1} failed"), {what});
}

} // namespace

UpdateRequest UpdateRequestOf(const CliCommand& command, const std::string& folder)
{
    UpdateRequest request;
    request.choices = ChoicesOf(command);
    request.bootloaderNs = true;
    request.flashSelection = static_cast<int>(command.flashModule.value_or(0));
    request.firmwareFolder = folder;
    return request;
}

int ConcludeUpdate(const JobContext& context, const UpdateOutcome& outcome, const VersionSet& before,
             std::uint8_t scanRevision, HistoryRecord& record)
{
    const CliCommand& command = context.command;
    const VersionSet& after = context.session.DeviceVersions;
    const IdentityTexts& afterTexts = context.session.Identity;

    if (outcome.bootloaderSent) {
        context.Out(FillIn(Tr("bootloader: sent; {1}"),
                           {Change(before.Bootloader(), after.Bootloader(), afterTexts.bootloader)}));
    }
    if (outcome.programSent) {
        context.Out(ProgramLine(before, after, afterTexts));
    }
    for (const std::uint8_t j : outcome.flashModulesSent) {
        if (j < kFlashModuleCount) {
            context.Out(FillIn(Tr("{1}: sent; {2}"),
                               {FlashModuleName(j), Change(before.Flash(j), after.Flash(j), afterTexts.flash[j])}));
        }
    }

    std::optional<PromptRefusal> failure = context.sink.PromptFailure();
    if (!failure) {
        failure = PowerCycleRefusal(outcome, context.sink.Run().unplugWaitLimit);
    }
    if (failure) {
        // A stop ends the prompt's wait too: then it is a stop, said as before.
        const bool stopped = !context.system.keepRunning->IsRaised();
        record.outcome = stopped ? "stopped" : "failed";
        record.step = "unplug prompt";
        record.reason = failure->Text();
        const std::string line = FillIn(Tr("update failed: {1}"), {failure->Text(Tr)});
        return stopped ? context.Stopped(line) : context.Fail(line);
    }
    if (outcome.end == UpdateEnd::Stopped && outcome.stoppedInRestartWait) {
        return context.Stopped(Tr("update interrupted while the tester restarted: the bootloader went over in full, "
                                  "nothing after it was sent; run the update again"));
    }
    if (outcome.end == UpdateEnd::Stopped) {
        return context.Stopped(Tr("update interrupted: the pass stopped after the chunk in flight, without its end "
                                  "command; run the update again"));
    }
    if (outcome.end == UpdateEnd::Failed) {
        return context.Fail(
            FillIn(Tr("update failed: {1}; the pass was ended and its progress cleared"), {FailureText(outcome)}));
    }

    // Rows asked for by name that the pass did not send: the engine sends no
    // image that failed its checksum or was never found.
    // As the record keeps it, and as the technician reads it.
    std::string refused;
    std::string refusedShown;
    const auto refuse = [&](const std::string& name, std::size_t slot) {
        refused += refused.empty() ? "" : ", ";
        refusedShown += refusedShown.empty() ? "" : ", ";
        // A valid image the folder's signatures refused: named with its verdict.
        const SlotSignature& signature = context.images.Slots[slot].signature;
        if (context.images.Signatures.Policy() && signature.known && signature.verdict != SignatureVerdict::Signed) {
            refused += name + " (" + EscapedText(signature.name) + ": " +
                       std::string(SignatureVerdictName(signature.verdict)) + ")";
            refusedShown += FillIn(Tr("{1} ({2}: {3})"), {Translated(name), EscapedText(signature.name),
                                                          SignatureVerdictText(signature.verdict)});
            return;
        }
        refused += name + " (no valid " + SlotPattern(slot, scanRevision) + " file)";
        refusedShown += FillIn(Tr("{1} (no valid {2} file)"), {Translated(name), SlotPattern(slot, scanRevision)});
    };
    if (command.bootloader && !outcome.bootloaderSent) {
        refuse(std::string(kBootloaderName), kBootloaderSlot);
    }
    if (command.program && !outcome.programSent) {
        refuse(N_("program"), kProgramSlot);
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
        return context.Fail(FillIn(Tr("update refused: not sent: {1} in {2}"), {refusedShown, EscapedText(context.folder)}));
    }
    if (outcome.end == UpdateEnd::NothingDue) {
        context.Out(FillIn(Tr("nothing to update: no module of the tester is older than its image file in {1}"),
                           {EscapedText(context.folder)}));
    }
    return kExitDone;
}

std::optional<std::string> RefuseUnanswerablePrompt(const JobContext& context, const UpdateRequest& request)
{
    if (context.command.yes || context.system.stdinIsTerminal || !PassWillAskToUnplug(context, request)) {
        return std::nullopt;
    }
    constexpr const char* kRefusal = N_("update refused: the tester's bootloader is older than {1}, so after "
                                        "its update the USB cable must be pulled and the prompt confirmed; run "
                                        "from a terminal or with --yes");
    context.Fail(FillIn(Tr(kRefusal), {FormatVersion(kRestartingBootloaderVersion)}));
    return FillIn(kRefusal, {FormatVersion(kRestartingBootloaderVersion)});
}

TesterUpdate UpdateTester(const JobContext& context, PassImages images)
{
    TesterSession& s = context.session;
    const UpdateRequest request = UpdateRequestOf(context.command, context.folder);
    TesterUpdate update;
    if (std::optional<std::string> refusal = RefuseUnanswerablePrompt(context, request)) {
        update.refusal = std::move(*refusal);
        update.status = kExitFailed;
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
    update.status = ConcludeUpdate(context, update.outcome, before, scanRevision, update.record);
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
