#pragma once
// The command line's job sink: what the jobs tell goes to the console or is
// kept for the command to read afterwards. Notices go to standard error; the
// bootloader's "Achtung" question is a prompt answered by Enter on a terminal
// or, with --yes, by the tester leaving the bus and coming back; a file to
// show is opened in the viewer, started by argument vector with an absolute
// path; the modules on show are the first program module and the flash module
// given (--flash) or being sent. Of the texts only the status line is kept;
// progress is watched on the session (cli/ProgressWatcher.h).
//
// A prompt that ends without the power cycle is not confirmed, so the pass
// sends nothing more to a tester that was never restarted.
//
// Threads: the sink's calls come from the thread that runs the jobs (the
// command line's main thread); FlashList() may be called by the progress
// watcher at any time.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Console.h"
#include "common/JobSink.h"
#include "common/Pacing.h"
#include "common/SharedByte.h"
#include "common/Translatable.h"

namespace tolvane::cli {

// The caption of the box that asks the technician to pull the USB cable.
inline constexpr const char* kConfirmCaption = "Achtung";

struct PromptAnswers {
    bool yes = false;              // --yes: answered by the tester's power cycle
    bool stdinIsTerminal = false;  // else, without --yes, the prompt cannot be answered
    // Waits for Enter on standard input; false at its end or when interrupted.
    std::function<bool()> waitForEnter;
    // --yes: whether a tester is on the bus now, and how long it is given to
    // leave and come back.
    std::function<bool()> testerPresent;
    Milliseconds unplugWaitLimit{0};
};

// Opens a file in the desktop's viewer; returns why it could not, or nothing.
using ViewerLauncher = std::function<std::string(const std::string&)>;

// The flash list as the progress watcher sees it.
struct FlashListState {
    int selection = 0;
    unsigned selections = 0;             // ShowFlashModule calls so far
    std::uint8_t valueAtSelection = 0;   // FlashProgress when it was last called
};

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

class ConsoleSink : public JobSink {
public:
    // run: the run's context, kept alive by the caller for as long as the sink.
    // openViewer: how ShowFile opens a file; empty: it only notes the path.
    ConsoleSink(Console& console, RunContext& run, PromptAnswers answers, ViewerLauncher openViewer,
                int flashSelection);

    void ShowField(TesterField field, std::string_view text) override;
    void ShowFields(std::span<const FieldText> texts) override;
    void ShowProgress(ProgressRow, std::string_view) override {}
    void ClearUpdateProgress() override {}
    void ShowChanges() override {}
    int ShownModule() override { return 0; }
    int ShownFlashModule() override;
    void ShowFlashModule(int index) override;
    void SetButtonLive(JobButton, bool) override {}
    void Notice(const std::string& text, const std::string& caption) override;
    // The "Achtung" question: a prompt answered by Enter or, with --yes, by
    // the tester's power cycle; false when it ended without that.
    bool AskToConfirm(const std::string& text, const std::string& caption) override;
    void ShowFile(const std::string& path) override;

    // What the jobs left behind; the jobs' thread, after they ran.
    const std::vector<std::string>& Messages() const { return messages_; }
    // The status line as the last poll left it.
    const std::string& StatusText() const { return statusText_; }
    const std::optional<std::string>& OpenedPath() const { return openedPath_; }
    // Why the "Achtung" prompt ended without the tester's power cycle; empty
    // when it was confirmed or never shown.
    const std::optional<PromptRefusal>& PromptFailure() const { return promptFailure_; }

    // Any thread.
    FlashListState FlashList() const;

    // Before the jobs run: the progress byte a flash selection is noted
    // with, and where the report looks for its template (named when it
    // finds none).
    void WatchFlashProgress(const SharedByte& progress) { flashProgress_ = &progress; }
    void NameTemplatePaths(std::vector<std::string> paths) { templatePaths_ = std::move(paths); }

private:
    Console& console_;
    const PromptAnswers answers_;
    const ViewerLauncher openViewer_;
    std::vector<std::string> messages_;
    std::string statusText_;
    std::optional<std::string> openedPath_;
    std::optional<PromptRefusal> promptFailure_;

    const SharedByte* flashProgress_ = nullptr;
    std::vector<std::string> templatePaths_;

    mutable std::mutex flashMutex_;  // guards flash_
    FlashListState flash_;

    // The prompt's answer, or why there was none.
    std::optional<PromptRefusal> AnswerPrompt();
};

} // namespace tolvane::cli
