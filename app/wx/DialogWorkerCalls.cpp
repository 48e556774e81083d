// CTolvaneDlg: the window operations the worker asks for. Each runs on the
// window thread while the worker waits (WindowCalls).

#include "app/wx/TolvaneDlg.h"

#include <wx/button.h>
#include <wx/choice.h>

namespace tolvane::wx {

int CTolvaneDlg::ModuleSelection()
{
    return calls_.Run<int>([this] { return m_ModuleCombo->GetSelection(); }, 0);
}

int CTolvaneDlg::FlashSelection()
{
    return calls_.Run<int>([this] { return m_FlashCombo->GetSelection(); }, 0);
}

void CTolvaneDlg::SelectFlash(int index)
{
    // An update pass shows the module it sends; the status line names it.
    news_.FlashModuleShown(index);
    calls_.Run([this, index] {
        if (index >= 0 && static_cast<unsigned>(index) < m_FlashCombo->GetCount()) {
            m_FlashCombo->SetSelection(index);
        }
    });
}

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
        // After a stop by signal nobody is there to answer.
        if (!stoppingBySignal_) {
            setup_.messageBox(*this, text, caption);
        }
    });
}

void CTolvaneDlg::OpenInViewer(const std::string& path)
{
    calls_.Run([this, path] { setup_.openViewer(path); });
}

} // namespace tolvane::wx
