// CTolvaneDlg: the member exchange, members to controls and back, in the
// order of the exchange table. The control members (lists, buttons, bars) are
// bound once at creation and move no data.

#include "app/wx/TolvaneDlg.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <variant>

#include "app/wx/TextConversion.h"
#include "app/wx/WindowTranslations.h"

namespace tolvane::wx {

namespace {

struct Exchange {
    int control;
    std::variant<PanelText, PanelCheck> member;
};

const std::array<Exchange, kMemberExchangeCount> kExchanges{{
    {id::Folder, &PanelValues::m_FirmwareFolder},
    {id::AutoMode, &PanelValues::m_AutoMode},
    {id::FlashVersion, &PanelValues::m_FlashVersionText},
    {id::Serial, &PanelValues::m_SerialText},
    {id::BootloaderVersion, &PanelValues::m_BootloaderVersionText},
    {id::BootloaderFile, &PanelValues::m_BootloaderFileText},
    {id::FlashFile, &PanelValues::m_FlashFileText},
    {id::Status, &PanelValues::m_StatusText},
    {id::BootloaderProgressText, &PanelValues::m_BootloaderProgressText},
    {id::FlashProgressText, &PanelValues::m_FlashProgressText},
    {id::LogProgressText, &PanelValues::m_LogProgressText},
    {id::UpdateBootloader, &PanelValues::m_UpdateBootloader},
    {id::UpdateFlash, &PanelValues::m_UpdateFlash},
    {id::ModuleVersion, &PanelValues::m_ModuleVersionText},
    {id::ModuleFile, &PanelValues::m_ModuleFileText},
    {id::ProgramProgressText, &PanelValues::m_ProgramProgressText},
    {id::UpdatePrograms, &PanelValues::m_UpdatePrograms},
    {id::BootloaderNs, &PanelValues::m_BootloaderNs},
    {id::Hw, &PanelValues::m_HwText},
}};

// The text a control shows now.
wxString ShownText(wxWindow& control)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(&control);
    return edit ? edit->GetValue() : static_cast<wxControl&>(control).GetLabelText();
}

// A label shows its text translated; the folder field shows the path as it is.
wxString AsShown(wxWindow& control, const std::string& bytes)
{
    return dynamic_cast<wxTextCtrl*>(&control) ? ToWx(bytes) : Shown(bytes);
}

void ShowText(wxWindow& control, const wxString& shown)
{
    if (auto* edit = dynamic_cast<wxTextCtrl*>(&control)) {
        if (edit->GetValue() != shown) {
            edit->ChangeValue(shown);  // sends no change notification
        }
    } else if (auto& label = static_cast<wxControl&>(control); label.GetLabelText() != shown) {
        label.SetLabelText(shown);
    }
}

} // namespace

void CTolvaneDlg::ExchangeMembers(bool intoMembers)
{
    inExchange_ = true;
    PanelValues values = Snapshot();
    for (std::size_t i = 0; i < kExchanges.size(); ++i) {
        const Exchange& e = kExchanges[i];
        wxWindow& control = *Control(e.control);
        const auto* text = std::get_if<PanelText>(&e.member);
        if (!text) {
            auto& box = static_cast<wxCheckBox&>(control);
            const PanelCheck check = std::get<PanelCheck>(e.member);
            if (intoMembers) {
                values.*check = box.GetValue() ? 1 : 0;
            } else if (const bool ticked = values.*check == 1; box.GetValue() != ticked) {
                box.SetValue(ticked);  // a member other than 0 or 1 shows as clear
            }
        } else if (e.control == id::Status) {
            // The member is the connection text; the line may show another.
            if (intoMembers) {
                values.*(*text) = shownBytes_[i];
            } else {
                shownBytes_[i] = values.*(*text);
                connectionText_ = shownBytes_[i];
            }
        } else if (intoMembers) {
            // A text still as it was shown keeps its bytes, translated or not.
            const wxString now = ShownText(control);
            if (now != AsShown(control, shownBytes_[i])) {
                shownBytes_[i] = FromWxAsShown(shownBytes_[i], now);
            }
            values.*(*text) = shownBytes_[i];
        } else {
            shownBytes_[i] = values.*(*text);
            ShowText(control, AsShown(control, shownBytes_[i]));
        }
    }
    if (intoMembers) {
        StoreFromControls(values);
        StoreSelections(m_ModuleCombo->GetSelection(), m_FlashCombo->GetSelection());
    } else {
        ShowStatusLine();
    }
    // A long folder is cut in the field; its tooltip shows all of it.
    wxWindow* field = Control(id::Folder);
    if (const wxString folder = ToWx(values.m_FirmwareFolder); field->GetToolTipText() != folder) {
        field->SetToolTip(folder);
    }
    inExchange_ = false;
}

} // namespace tolvane::wx
