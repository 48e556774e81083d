// CTolvaneDlg: the window operations the worker asks for, each run on the
// window thread while the worker waits (WindowCalls), and what the worker's
// jobs did, told to the window's news on the worker's thread.

#include "app/wx/TolvaneDlg.h"

#include <wx/button.h>
#include <wx/choice.h>

#include "app/wx/TesterWaitTexts.h"
#include "app/wx/TextConversion.h"
#include "app/wx/WindowTranslations.h"
#include "common/DisplayFormat.h"
#include "common/ImageSlot.h"
#include "status/PermissionHint.h"

namespace tolvane::wx {

namespace {

// The box as the job would have shown it, with the file's path and the
// system's reason on a second line when the outcome has them.
std::string WithFileReason(const HeldBox& box, const std::optional<LogJobOutcome>& outcome)
{
    if (!outcome || outcome->failedPath.empty() || outcome->message != box.text) {
        return box.text;
    }
    return box.text + "\n" + outcome->failedPath + ": " + (outcome->reason.empty() ? "reason unknown" : outcome->reason);
}

} // namespace

void CTolvaneDlg::SelectFlash(int index)
{
    // An update pass shows the module it sends; the status line names it.
    news_.FlashModuleShown(index);
    calls_.Run([this, index] {
        TakeVersions();
        if (news_.Now().passRunning && index >= 0 && static_cast<std::size_t>(index) < kFlashModuleCount) {
            // The module's version before the pass sends it.
            sentBefore_.try_emplace(kFirstFlashSlot + static_cast<std::size_t>(index),
                                    FormatVersionOrUnknown(deviceVersions_.Flash(static_cast<std::size_t>(index))));
        }
        if (index >= 0 && static_cast<unsigned>(index) < m_FlashCombo->GetCount()) {
            m_FlashCombo->SetSelection(index);
            StoreSelections(m_ModuleCombo->GetSelection(), index);
        }
    });
}

void CTolvaneDlg::PassBegins() { news_.PassBegins(); }

void CTolvaneDlg::PassEnded(const UpdateOutcome& outcome)
{
    // The rows before the news: once the window tells the outcome, the rows show it.
    KeepPassOutcome(outcome);
    RequestPanelUpdate();
    news_.PassEnded(outcome);
}

void CTolvaneDlg::AutoModeHeld(const std::optional<UpdateOutcome>& failed) { news_.AutoModeHeld(failed); }

void CTolvaneDlg::LogJobBegins(LogJobKind kind) { news_.LogJobBegins(kind); }

void CTolvaneDlg::LogJobEnded(LogJobKind kind, const std::optional<LogJobOutcome>& outcome)
{
    // A box the window held back during the job is shown once the outcome
    // can complete it.
    if (const std::optional<HeldBox> held = news_.LogJobEnded(kind, outcome)) {
        ShowMessage(WithFileReason(*held, outcome), held->caption);
    }
}

void CTolvaneDlg::HolderIs(const std::optional<TesterHolder>& holder) { news_.HolderIs(holder); }

void CTolvaneDlg::EnableButton(JobButton button, bool enable)
{
    calls_.Run([this, button, enable] { WantButton(button, enable); });
}

void CTolvaneDlg::ShowMessage(const std::string& text, const std::string& caption)
{
    // A box about a file of a log job waits for the job's outcome, which
    // adds the file's path and the system's reason.
    if (news_.HoldFileFailureBox(text, caption)) {
        return;
    }
    calls_.Run([this, text, caption] {
        TellEvent(FromWx(Shown(text)));
        permissionHinted_ = permissionHinted_ || text == PermissionHintText();
        // After a stop by signal nobody is there to answer.
        if (!stoppingBySignal_) {
            setup_.messageBox(*this, text, caption);
        }
    });
}

void CTolvaneDlg::TesterWaitIs(const TesterWait& wait)
{
    CPanelData::TesterWaitIs(wait);  // the identity stays through the wait
    calls_.Run([this, wait] {
        if (const std::optional<std::string> text = WaitEventText(testerWait_, wait)) {
            TellEvent(*text);
        }
        testerWait_ = wait;
        ShowStatusLine();
    });
}

void CTolvaneDlg::OpenInViewer(const std::string& path)
{
    calls_.Run([this, path] { setup_.openViewer(path); });
}

} // namespace tolvane::wx
