#include "cli/ConsoleSink.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "service/MessageCatalogues.h"
#include "common/Translatable.h"
#include "servicelog/LogMessages.h"

namespace tolvane::cli {

namespace {
constexpr const char* kProgramName = "tolvane-cli";

// The power cycle's countdown: one bar, and off a terminal a line this often.
constexpr const char* kWaitBarName = "replug";
constexpr long kSecondsBetweenWaitLines = 10;

// The wait's bound as the prompt and its refusals say it, in whole seconds.
std::string WaitSeconds(Milliseconds limit)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

// "a, b or c": the paths the report job tried for its template.
std::string JoinTemplatePaths(const std::vector<std::string>& paths)
{
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) {
            text += i + 1 == paths.size() ? Tr(" or ") : ", ";
        }
        text += paths[i];
    }
    return text;
}
} // namespace

ConsoleSink::ConsoleSink(Console& console, RunContext& run, PromptAnswers answers, ViewerLauncher openViewer,
                         int flashSelection)
    : JobSink(run),
      console_(console), answers_(std::move(answers)), openViewer_(std::move(openViewer)),
      flashSelection_(flashSelection)
{
}

void ConsoleSink::ShowField(TesterField field, std::string_view text)
{
    if (field == TesterField::Status) {
        statusText_.assign(text);
    }
}

void ConsoleSink::ShowFields(std::span<const FieldText> texts)
{
    for (const FieldText& shown : texts) {
        ShowField(shown.field, shown.text);
    }
}

void ConsoleSink::PhaseBegan(const PhaseStart& phase)
{
    if (tracker_ != nullptr) {
        tracker_->Began(phase);
    }
}

void ConsoleSink::PhaseMoved(ProgressRow row, unsigned percent)
{
    if (tracker_ != nullptr) {
        tracker_->Moved(row, percent);
    }
}

void ConsoleSink::PhaseEnded(ProgressRow row, PhaseEnd end)
{
    if (tracker_ != nullptr) {
        tracker_->Ended(row, end);
    }
}

std::optional<PromptRefusal> ConsoleSink::AnswerPrompt()
{
    if (answers_.yes) {
        // Answered by the power cycle itself, which the pass waits for next.
        console_.Line(FillIn(Tr("(--yes) Unplug the tester's USB cable now and plug it in again; waiting up to {1} s."),
                             {WaitSeconds(Run().unplugWaitLimit)}));
        return std::nullopt;
    }
    if (answers_.stdinIsTerminal && answers_.waitForEnter) {
        console_.Line(Tr("Unplug the tester's USB cable, plug it in again, then press Enter to confirm."));
        if (answers_.waitForEnter()) {
            return std::nullopt;
        }
        return PromptRefusal{N_("the USB cable prompt after the bootloader update was not confirmed; nothing more was "
                                "sent"),
                             {}};
    }
    return PromptRefusal{N_("the USB cable prompt after the bootloader update cannot be confirmed: standard input is "
                            "not a terminal (use --yes); nothing more was sent"),
                         {}};
}

std::optional<PromptRefusal> PowerCycleRefusal(const UpdateOutcome& outcome, Milliseconds limit)
{
    const std::string seconds = WaitSeconds(limit);
    if (outcome.end == UpdateEnd::Stopped && outcome.powerCycleWaited && outcome.stoppedInRestartWait) {
        return PromptRefusal{N_("interrupted while waiting for the tester to be unplugged and plugged in again; "
                                "nothing more was sent"),
                             seconds};
    }
    if (outcome.end != UpdateEnd::Failed) {
        return std::nullopt;
    }
    switch (outcome.fault) {
    case UpdateFault::NotUnplugged:
        return PromptRefusal{N_("the tester was not unplugged within {1} s after its bootloader update; nothing "
                                "more was sent. Unplug it, plug it in again and run 'tolvane-cli update' again"),
                             seconds};
    case UpdateFault::NotReplugged:
        return PromptRefusal{N_("the tester did not come back within {1} s after it was unplugged; nothing more "
                                "was sent. Plug it in again and run 'tolvane-cli update' again"),
                             seconds};
    default: return std::nullopt;
    }
}

void ConsoleSink::TesterWaitIs(const TesterWait& wait)
{
    // A restart needs nobody: the bootloader's line stays as it ended.
    if (wait.kind != TesterWaitKind::PowerCycle) {
        return;
    }
    const bool newStep = wait.step != waitStep_;
    waitStep_ = wait.step;
    const char* countdown = nullptr;
    switch (wait.step) {
    case TesterWaitStep::ForLeaving: countdown = N_("waiting for the tester to be unplugged ({1} s left)"); break;
    case TesterWaitStep::ForReturn:
        if (newStep) {
            console_.Line(Tr("the tester has left the bus; plug it in again now"));
        }
        countdown = N_("waiting for the tester to come back ({1} s left)");
        break;
    case TesterWaitStep::Back: console_.Line(Tr("the tester is back")); return;
    case TesterWaitStep::Over: console_.EndBar(kWaitBarName); return;
    }
    if (newStep) {
        shownSeconds_ = -1;
    }
    const long seconds = wait.secondsLeft;
    const bool due = console_.Terminal() ? seconds != shownSeconds_
                                         : shownSeconds_ < 0 || shownSeconds_ - seconds >= kSecondsBetweenWaitLines;
    if (due) {
        console_.Bar(kWaitBarName, FillIn(Tr(countdown), {std::to_string(seconds)}));
        shownSeconds_ = seconds;
    }
}

std::string TranslatedMessage(const std::string& text)
{
    const std::string_view pathFollows = kCantWriteFileMessage;
    if (text.starts_with(pathFollows)) {
        return Tr(kCantWriteFileMessage) + text.substr(pathFollows.size());
    }
    return Translated(text);
}

void ConsoleSink::Notice(const std::string& text, const std::string& caption)
{
    messages_.push_back(text);
    console_.Line(std::string(kProgramName) + ": " + (caption.empty() ? "" : Translated(caption) + ": ") +
                  TranslatedMessage(text));
    if (text == kCantReadTemplateMessage && !templatePaths_.empty()) {
        // The window's message stays as it is; a terminal also learns where to put the file.
        console_.Line(std::string(kProgramName) + ": " +
                      FillIn(Tr("looked for it as {1}"), {JoinTemplatePaths(templatePaths_)}));
    }
}

bool ConsoleSink::AskToConfirm(const std::string& text, const std::string& caption)
{
    console_.Line(Translated(caption) + ": " + Translated(text));
    promptFailure_ = AnswerPrompt();
    return !promptFailure_;
}

void ConsoleSink::ShowFile(const std::string& path)
{
    if (!openViewer_) {
        return;
    }
    // Absolute, so that no folder name can be taken for an option of the
    // viewer ("-x/Druckbericht00.txt").
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        absolute = std::filesystem::path(".") / path;
    }
    // As with the window, a viewer that does not start fails nothing.
    const std::string failure = openViewer_(absolute.string());
    if (!failure.empty()) {
        console_.Line(std::string(kProgramName) + ": " + failure);
    }
}

} // namespace tolvane::cli
