// CTolvaneDlg: the controls, built from the template where the panel places
// them (PanelLayout.h), with their mnemonics, tooltips and tab order.

#include "app/wx/TolvaneDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/wx/AccessibleName.h"
#include "app/wx/DialogFont.h"
#include "app/wx/DialogTimerControls.h"
#include "app/wx/DropListStyle.h"
#include "app/wx/PanelLayout.h"
#include "app/wx/TextConversion.h"
#include "app/wx/WindowTranslations.h"

namespace tolvane::wx {

void CTolvaneDlg::CreateControls()
{
    for (const ControlTemplate& t : kControls) {
        PlaceControl(Placed(t));
    }
    PlaceControl(FolderNoteControl());
    PlaceControl(DueCountControl());
    CreateEventList();  // also sizes the window
    SetTabOrder();

    m_FlashCombo = static_cast<wxChoice*>(Control(id::FlashCombo));
    m_UpdateButton = static_cast<wxButton*>(Control(id::Update));
    m_ReportButton = static_cast<wxButton*>(Control(id::Report));
    m_ReadLogButton = static_cast<wxButton*>(Control(id::ReadLog));
    m_ProgramBar = static_cast<wxGauge*>(Control(id::ProgramBar));
    m_ModuleCombo = static_cast<wxChoice*>(Control(id::ModuleCombo));
    m_LogBar = static_cast<wxGauge*>(Control(id::LogBar));
    m_FlashBar = static_cast<wxGauge*>(Control(id::FlashBar));
    m_BootloaderBar = static_cast<wxGauge*>(Control(id::BootloaderBar));
}

void CTolvaneDlg::PlaceControl(const ControlTemplate& t)
{
    const wxPoint position = ConvertDialogToPixels(wxPoint(t.x, t.y));
    wxSize size = ConvertDialogToPixels(wxSize(t.width, t.height));
    // The folder field holds a path, never a text to translate.
    const std::string label = MnemonicLabel(t.id).value_or(t.text);
    const wxString text = t.kind == ControlKind::Edit ? ToWx(label) : Shown(label);
    const wxWindowID windowId = t.id == id::None ? wxID_ANY : t.id;
    wxWindow* control = nullptr;
    switch (t.kind) {
    case ControlKind::GroupBox:
        control = new wxStaticBox(this, windowId, text, position, size);
        break;
    case ControlKind::Static:
        control = new wxStaticText(this, windowId, text, position, size, wxALIGN_LEFT | wxST_NO_AUTORESIZE);
        break;
    case ControlKind::Edit:
        control = new wxTextCtrl(this, windowId, text, position, size);
        break;
    case ControlKind::DropList: {
        // The template's height includes the open list; the closed list is
        // one row, as tall as the edit field.
        size.SetHeight(ConvertDialogToPixels(wxSize(0, kDropListRowHeightDu)).GetHeight());
        auto* list = new wxChoice(this, windowId, position, size);
        UseCompactDropList(*list);
        control = list;
        break;
    }
    case ControlKind::CheckBox: {
        // GTK's check boxes need room for their indicator and label that the
        // template's cells do not always give; they grow, never shrink.
        auto* box = new wxCheckBox(this, windowId, text, position, wxDefaultSize);
        size.IncTo(box->GetBestSize());
        box->SetSize(size);
        control = box;
        break;
    }
    case ControlKind::PushButton:
        control = new wxButton(this, windowId, text, position, size);
        break;
    case ControlKind::ProgressBar:
        control = new wxGauge(this, windowId, kProgressRange, position, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
        break;
    }
    if (const std::optional<const char*> tip = FixedTooltip(t.id)) {
        control->SetToolTip(Shown(*tip));
    }
    if (const std::optional<const char*> name = AccessibleNameOf(t.id)) {
        SetAccessibleName(*control, Shown(*name));
    }
}

// Chains the controls by placing each one behind the one before it; the first stays where it is
// and anchors the rest. Every id in kTabOrder must belong to a control already created, because
// the result of Control is used without a null test.
void CTolvaneDlg::SetTabOrder()
{
    wxWindow* previous = nullptr;
    for (const int controlId : kTabOrder) {
        wxWindow* control = Control(controlId);
        if (previous) {
            control->MoveAfterInTabOrder(previous);
        }
        previous = control;
    }
}

// Gives null when no window has this id.
wxWindow* CTolvaneDlg::Control(int controlId) const { return FindWindow(controlId); }

wxButton* CTolvaneDlg::Button(JobButton button) const
{
    switch (button) {
    case JobButton::Update:
        return m_UpdateButton;
    case JobButton::ReadLog:
        return m_ReadLogButton;
    case JobButton::Report:
        break;
    }
    return m_ReportButton;
}

wxGauge* CTolvaneDlg::Bar(ProgressBar bar) const
{
    switch (bar) {
    case ProgressBar::Bootloader:
        return m_BootloaderBar;
    case ProgressBar::Program:
        return m_ProgramBar;
    case ProgressBar::Flash:
        return m_FlashBar;
    // Log takes the final return in the same way as Report does in Button.
    case ProgressBar::Log:
        break;
    }
    return m_LogBar;
}

} // namespace tolvane::wx
