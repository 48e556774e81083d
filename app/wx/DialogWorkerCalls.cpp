// CTolvaneDlg: the window operations the worker asks for. Each runs on the
// window thread while the worker waits (WindowCalls).

#include "app/wx/TolvaneDlg.h"

#include <wx/button.h>
#include <wx/choice.h>

namespace tolvane::wx {

int CTolvaneDlg::ModuleSelection()
{
    return m_Calls.Run<int>([this] { return m_ModuleCombo->GetSelection(); }, 0);
}

int CTolvaneDlg::FlashSelection()
{
    return m_Calls.Run<int>([this] { return m_FlashCombo->GetSelection(); }, 0);
}

void CTolvaneDlg::SelectFlash(int index)
{
    // An update pass shows the module it sends; the status line names it.
    m_News.FlashModuleShown(index);
    m_Calls.Run([this, index] {
        if (index >= 0 && static_cast<unsigned>(index) < m_FlashCombo->GetCount()) {
            m_FlashCombo->SetSelection(index);
        }
    });
}

void CTolvaneDlg::EnableButton(JobButton button, bool enable)
{
    m_Calls.Run([this, button, enable] { Button(button)->Enable(enable); });
}

void CTolvaneDlg::ShowMessage(const std::string& text, const std::string& caption)
{
    // A box about a file of a log job waits for the job's outcome, which
    // adds the file's path and the system's reason.
    if (m_News.HoldFileFailureBox(text, caption)) {
        return;
    }
    m_Calls.Run([this, text, caption] {
        // After a stop by signal nobody is there to answer.
        if (!m_StoppingBySignal) {
            m_Setup.messageBox(*this, text, caption);
        }
    });
}

void CTolvaneDlg::OpenInViewer(const std::string& path)
{
    m_Calls.Run([this, path] { m_Setup.openViewer(path); });
}

} // namespace tolvane::wx
