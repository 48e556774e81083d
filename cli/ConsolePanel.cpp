#include "cli/ConsolePanel.h"

#include "app/ServiceState.h"

namespace tolvane::cli {

namespace {
constexpr const char* kProgramName = "tolvane-cli";
}

ConsolePanel::ConsolePanel(Console& console, PromptAnswers answers,
                           ViewerLauncher openViewer, int flashSelection)
    : console_(console), answers_(std::move(answers)), openViewer_(std::move(openViewer))
{
    flash_.selection = flashSelection;
}

int ConsolePanel::FlashSelection()
{
    std::lock_guard lock(m_FlashMutex);
    return flash_.selection;
}

void ConsolePanel::SelectFlash(int index)
{
    std::lock_guard lock(m_FlashMutex);
    flash_.selection = index;
    ++flash_.selections;
    flash_.valueAtSelection = ServiceState.FlashProgress.Load();
}

FlashListState ConsolePanel::FlashList() const
{
    std::lock_guard lock(m_FlashMutex);
    return flash_;
}

void ConsolePanel::ShowMessage(const std::string& text, const std::string& caption)
{
    if (caption != kConfirmCaption) {
        messages_.push_back(text);
        console_.Line(std::string(kProgramName) + ": " + (caption.empty() ? "" : caption + ": ") + text);
        return;
    }
    console_.Line(caption + ": " + text);
    if (answers_.yes) {
        console_.Line("(confirmed by --yes)");
        return;
    }
    if (answers_.stdinIsTerminal && answers_.waitForEnter) {
        console_.Line("Press Enter to confirm.");
        if (answers_.waitForEnter()) {
            return;
        }
        console_.Line(std::string(kProgramName) + ": not confirmed");
    } else {
        console_.Line(std::string(kProgramName) + ": cannot be confirmed: standard input is not a terminal "
                                                  "(use --yes)");
    }
    // The box is closed all the same, as the window's would be; the job goes
    // on and the command line ends with a failure.
    promptUnanswered_ = true;
}

void ConsolePanel::OpenInViewer(const std::string& path)
{
    openedPath_ = path;
    if (!openViewer_) {
        return;
    }
    // As with the window, a viewer that does not start fails nothing.
    const std::string error = openViewer_(path);
    if (!error.empty()) {
        console_.Line(std::string(kProgramName) + ": " + error);
    }
}

} // namespace tolvane::cli
