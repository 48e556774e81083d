#pragma once
// The command line's job sink: what the jobs tell goes to the console or is
// kept for the command to read afterwards. Notices go to standard error; the
// bootloader's "Achtung" question is a prompt answered by Enter on a terminal
// or, with --yes, by the tester leaving the bus and coming back; a file to
// show is opened in the viewer, started by argument vector with an absolute
// path; the modules on show are the first program module and the flash module
// given (--flash) or being sent. Of the texts only the status line is kept;
// the progress events go to the tracker a job is run with (cli/ProgressTracker.h).
//
// With --yes the engine's own wait for the power cycle answers the prompt:
// its steps are lines, its seconds left a countdown bar, redrawn each second
// on a terminal and drawn every ten seconds elsewhere, so that a log shows
// the wait is alive without a line per second. A prompt that cannot be
// answered is not confirmed, so the pass sends nothing more to a tester that
// was never restarted.
//
// Threads: every call comes from the thread that runs the jobs (the command
// line's main thread, or a tester's own thread in an update of several).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Console.h"
#include "cli/ProgressTracker.h"
#include "common/JobSink.h"
#include "firmware/UpdateOutcome.h"
#include "common/Pacing.h"
#include "common/Translatable.h"

namespace tolvane::cli {

// The caption of the box that asks the technician to pull the USB cable.
inline constexpr const char* kConfirmCaption = "Achtung";

struct PromptAnswers {
    bool yes = false;              // --yes: answered by the tester's power cycle, which the pass waits for
    bool stdinIsTerminal = false;  // else, without --yes, the prompt cannot be answered
    // Waits for Enter on standard input; false at its end or when interrupted.
    std::function<bool()> waitForEnter;
};

// Opens a file in the desktop's viewer; returns why it could not, or nothing.
using ViewerLauncher = std::function<std::string(const std::string&)>;

// A job's message (servicelog/LogMessages.h) as the technician reads it:
// translated, a file's path after "Can't write file " as it stands.
std::string TranslatedMessage(const std::string& text);

// Why the cable prompt got no answer: a sentence marked for the catalogue and
// the wait's seconds for its place {1}. The service record keeps it as
// written; the technician reads it translated.
struct PromptRefusal {
    const char* sentence;
    std::string seconds;
    std::string Text(TextTranslation translate = Untranslated) const { return FillIn(translate(sentence), {seconds}); }
};

// With --yes, why the engine's wait for the power cycle failed or was
// stopped, in the prompt's words; nothing when the pass did not end in that
// wait. limit: the wait's bound.
std::optional<PromptRefusal> PowerCycleRefusal(const UpdateOutcome& outcome, Milliseconds limit);

class ConsoleSink : public JobSink {
public:
    // run: the run's context, kept alive by the caller for as long as the sink.
    // openViewer: how ShowFile opens a file; empty: it only notes the path.
    ConsoleSink(Console& console, RunContext& run, PromptAnswers answers, ViewerLauncher openViewer,
                int flashSelection);

    void ShowField(TesterField field, std::string_view text) override;
    void ShowFields(std::span<const FieldText> texts) override;
    void PhaseBegan(const PhaseStart& phase) override;
    void PhaseMoved(ProgressRow row, unsigned percent) override;
    void PhaseEnded(ProgressRow row, PhaseEnd end) override;
    // The rows have no text of their own here: the phases' ends ended their bars.
    void ClearUpdateProgress() override {}
    void ClearLogProgress() override {}
    void ShowChanges() override {}
    int ShownModule() override { return 0; }
    int ShownFlashModule() override { return flashSelection_; }
    void ShowFlashModule(int index) override { flashSelection_ = index; }
    void SetButtonLive(JobButton, bool) override {}
    void Notice(const std::string& text, const std::string& caption) override;
    // The "Achtung" question: a prompt answered by Enter or, with --yes, by
    // the tester's power cycle (which the pass waits for next); false when
    // nobody can answer it.
    bool AskToConfirm(const std::string& text, const std::string& caption) override;
    // Enter is the technician's word that the tester was power cycled.
    bool ConfirmMeansPowerCycled() const override { return !answers_.yes; }
    void TesterWaitIs(const TesterWait& wait) override;
    void ShowFile(const std::string& path) override;

    // What the jobs left behind; the jobs' thread, after they ran.
    const std::vector<std::string>& Messages() const { return messages_; }
    // The status line as the last poll left it.
    const std::string& StatusText() const { return statusText_; }
    // Why the "Achtung" prompt ended without the tester's power cycle; empty
    // when it was confirmed or never shown.
    const std::optional<PromptRefusal>& PromptFailure() const { return promptFailure_; }

    // Where the progress events go from now on; nullptr: nowhere (between
    // the jobs, whose progress is not shown).
    void TrackProgress(ProgressTracker* tracker) { tracker_ = tracker; }

    // Before the jobs run: where the report looks for its template (named
    // when it finds none).
    void NameTemplatePaths(std::vector<std::string> paths) { templatePaths_ = std::move(paths); }

private:
    Console& console_;
    const PromptAnswers answers_;
    const ViewerLauncher openViewer_;
    std::vector<std::string> messages_;
    std::string statusText_;
    std::optional<PromptRefusal> promptFailure_;

    std::vector<std::string> templatePaths_;
    int flashSelection_;
    ProgressTracker* tracker_ = nullptr;
    // The power cycle's wait as last drawn: its step, and the seconds the
    // countdown showed (-1: none yet in this step).
    TesterWaitStep waitStep_ = TesterWaitStep::Over;
    long shownSeconds_ = -1;

    // The prompt's answer, or why there was none.
    std::optional<PromptRefusal> AnswerPrompt();
};

} // namespace tolvane::cli
