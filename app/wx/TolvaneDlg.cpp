#include "app/wx/TolvaneDlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <variant>

#include "app/ProgramFolder.h"
#include "app/Settings.h"
#include "app/wx/AppIcon.h"
#include "app/wx/DialogFont.h"
#include "app/wx/DialogTemplate.h"
#include "app/wx/DropListStyle.h"
#include "app/wx/LogFileName.h"
#include "app/wx/PanelLists.h"
#include "app/wx/TextConversion.h"
#include "app/ServiceState.h"

namespace tolvane::wx {

namespace {

constexpr int kTimerPeriodMs = 100;
constexpr int kProgressRange = 100;
// GTK's "*.*" matches only names with a dot; "*" matches every file.
constexpr const char* kLogFileFilter = "LOG files (*.log)|*.log|All Files (*.*)|*";
constexpr const char* kFolderBrowserTitle = "Select folder";
constexpr const char* kSaveDialogTitle = "Save As";  // the platform's usual title of a save dialog

// The member exchange, in the order of DoDataExchange. The control members
// (lists, buttons, bars) are bound once at creation and move no data.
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

void OpenWithXdgOpen(const std::string& path)
{
    // By argument vector: the path never meets a shell. Made absolute, so a
    // folder text starting with '-' cannot read as an option of xdg-open.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const wxString file = ToWx(error ? path : absolute.string());
    const wxCharBuffer fileBytes = file.fn_str();
    const char* argv[] = {"xdg-open", fileBytes.data(), nullptr};
    wxLogNull quiet;  // a missing viewer is not reported, as the shell's result is ignored
    wxExecute(argv, wxEXEC_ASYNC);
}

wxString ApplicationName()
{
    return wxTheApp ? wxTheApp->GetAppName() : wxString("tolvane");
}

// Without a caption of its own the box carries the application's name.
void ShowMessageBox(wxWindow& owner, const std::string& text, const std::string& caption)
{
    wxMessageDialog box(&owner, ToWx(text), caption.empty() ? ApplicationName() : ToWx(caption), wxOK);
    box.ShowModal();
}

// The platform's save dialog: both filters, the first selected, starting at
// the last confirmed file.
std::optional<std::string> AskForLogFile(wxWindow& owner, const std::string& initialPath)
{
    const wxFileName initial(ToWx(initialPath));
    wxFileDialog chooser(&owner, ToWx(kSaveDialogTitle), initial.GetPath(), initial.GetFullName(),
                         ToWx(kLogFileFilter), wxFD_SAVE);
    chooser.SetFilterIndex(0);
    if (chooser.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return FromWx(chooser.GetPath());
}

// The platform's folder chooser, opened on `start`.
std::optional<std::string> AskForFolder(wxWindow& owner, const std::string& start)
{
    wxDirDialog browser(&owner, ToWx(kFolderBrowserTitle), ToWx(start), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (browser.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return FromWx(browser.GetPath());
}

// "<-Suche" opens on the firmware folder, or on the home folder where that is
// no folder (GTK's own choice would be its list of recent files). A name that
// is not UTF-8 cannot be handed to the chooser as it is, so it opens at home.
std::string BrowseStart(const std::string& firmwareFolder)
{
    std::error_code error;
    if (!firmwareFolder.empty() && IsUtf8(firmwareFolder) && std::filesystem::is_directory(firmwareFolder, error)) {
        const std::filesystem::path absolute = std::filesystem::absolute(firmwareFolder, error);
        if (!error) {
            return absolute.string();
        }
    }
    return FromWx(wxGetHomeDir());
}

} // namespace

// The window's own controls as the timer's tick sees them.
class CTolvaneDlg::TimerControls : public WindowControls {
public:
    explicit TimerControls(CTolvaneDlg& dlg) : dlg_(dlg) {}
    void EnableButtonNow(PanelButton button, bool enable) override { dlg_.Button(button)->Enable(enable); }
    void SetProgressPosition(ProgressBar bar, std::uint8_t value) override
    {
        // Values above 100 occur and show as a full bar.
        const int position = std::min<int>(value, kProgressRange);
        wxGauge* gauge = dlg_.Bar(bar);
        if (gauge->GetValue() != position) {
            gauge->SetValue(position);
        }
    }
    void TransferToControls() override { dlg_.UpdateData(false); }
    void StopTimer() override { dlg_.m_Timer.Stop(); }
    void EndDialog() override
    {
        if (dlg_.IsModal()) {
            dlg_.EndModal(wxID_CANCEL);
        }
    }

private:
    CTolvaneDlg& dlg_;
};

CTolvaneDlg::CTolvaneDlg(wxWindow* parent, RunContext& run, DialogSetup setup)
    : wxDialog(parent, wxID_ANY, ToWx(kDialogCaption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      CPanelData(run),
      m_Setup(std::move(setup)),
      m_Timer(this),
      m_TimerControls(std::make_unique<TimerControls>(*this)),
      m_Calls(*this)
{
    FillProgramFolder();
    if (!m_Setup.openViewer) {
        m_Setup.openViewer = OpenWithXdgOpen;
    }
    if (!m_Setup.messageBox) {
        m_Setup.messageBox = ShowMessageBox;
    }
    if (!m_Setup.chooseLogFile) {
        m_Setup.chooseLogFile = AskForLogFile;
    }
    if (!m_Setup.chooseFolder) {
        m_Setup.chooseFolder = AskForFolder;
    }
    // The template's own handling of Escape and Enter would end the dialog at
    // once: Escape goes through the close handshake instead, Enter is left to
    // the focused control (OnCharHook).
    // Nothing here uses idle or update-UI events; without them the 100 ms timer
    // does not send both through every control on each tick.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);

    SetFont(DialogFont());
    SetIcons(AppIcons());
    CreateControls();

    Bind(wxEVT_INIT_DIALOG, &CTolvaneDlg::OnInitDialog, this);
    Bind(wxEVT_CLOSE_WINDOW, &CTolvaneDlg::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CTolvaneDlg::OnCharHook, this);
    Bind(wxEVT_BUTTON, &CTolvaneDlg::OnConfirmOrCancel, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CTolvaneDlg::OnConfirmOrCancel, this, wxID_CANCEL);
    Bind(wxEVT_TIMER, &CTolvaneDlg::OnTimer, this, m_Timer.GetId());
    Bind(wxEVT_BUTTON, &CTolvaneDlg::OnBnClickedBrowse, this, id::Browse);
    Bind(wxEVT_TEXT, &CTolvaneDlg::OnEnUpdateFolder, this, id::Folder);
    Bind(wxEVT_CHECKBOX, &CTolvaneDlg::OnPanelInput, this, id::AutoMode);
    Bind(wxEVT_BUTTON, &CTolvaneDlg::OnBnClickedUpdate, this, id::Update);
    Bind(wxEVT_CHECKBOX, &CTolvaneDlg::OnPanelInput, this, id::UpdateBootloader);
    Bind(wxEVT_CHECKBOX, &CTolvaneDlg::OnPanelInput, this, id::UpdateFlash);
    Bind(wxEVT_CHOICE, &CTolvaneDlg::OnCbnSelchangeModule, this, id::ModuleCombo);
    Bind(wxEVT_CHECKBOX, &CTolvaneDlg::OnPanelInput, this, id::UpdatePrograms);
    Bind(wxEVT_BUTTON, &CTolvaneDlg::OnBnClickedReadLog, this, id::ReadLog);
    Bind(wxEVT_BUTTON, &CTolvaneDlg::OnBnClickedReport, this, id::Report);
    Bind(wxEVT_CHECKBOX, &CTolvaneDlg::OnPanelInput, this, id::BootloaderNs);
    Bind(wxEVT_CHOICE, &CTolvaneDlg::OnCbnSelchangeFlash, this, id::FlashCombo);
    Bind(wxEVT_BUTTON, &CTolvaneDlg::OnBnClickedCurrentFolder, this, id::CurrentFolder);
}

CTolvaneDlg::~CTolvaneDlg()
{
    m_Timer.Stop();
    m_Calls.Shutdown();
    if (m_Worker.joinable()) {
        // Only when the dialog goes without its handshake (never in the
        // program): tell the worker to stop; its window calls are answered.
        ServiceState.RunningFlag.Clear();
        m_Worker.join();
    }
}

void CTolvaneDlg::CreateControls()
{
    const wxSize client = ConvertDialogToPixels(wxSize(kDialogWidthDu, kDialogHeightDu));
    SetClientSize(client);
    // Fixed size: no sizing border, no maximise box.
    SetMinSize(GetSize());
    SetMaxSize(GetSize());

    for (const ControlTemplate& t : kControls) {
        const wxPoint position = ConvertDialogToPixels(wxPoint(t.x, t.y));
        wxSize size = ConvertDialogToPixels(wxSize(t.width, t.height));
        const wxString text = ToWx(t.text);
        const wxWindowID windowId = t.id == id::None ? wxID_ANY : t.id;
        switch (t.kind) {
        case ControlKind::GroupBox:
            new wxStaticBox(this, windowId, text, position, size);
            break;
        case ControlKind::Static:
            new wxStaticText(this, windowId, text, position, size, wxALIGN_LEFT | wxST_NO_AUTORESIZE);
            break;
        case ControlKind::Edit:
            new wxTextCtrl(this, windowId, text, position, size);
            break;
        case ControlKind::DropList: {
            // The template's height includes the open list; the closed list is
            // one row, as tall as the edit field.
            size.SetHeight(ConvertDialogToPixels(wxSize(0, kDropListRowHeightDu)).GetHeight());
            UseCompactDropList(*new wxChoice(this, windowId, position, size));
            break;
        }
        case ControlKind::CheckBox: {
            // GTK's check boxes need room for their indicator and label that the
            // template's cells do not always give; they grow, never shrink.
            auto* box = new wxCheckBox(this, windowId, text, position, wxDefaultSize);
            size.IncTo(box->GetBestSize());
            box->SetSize(size);
            break;
        }
        case ControlKind::PushButton:
            new wxButton(this, windowId, text, position, size);
            break;
        case ControlKind::ProgressBar:
            new wxGauge(this, windowId, kProgressRange, position, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
            break;
        }
    }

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

wxWindow* CTolvaneDlg::Control(int controlId) const { return FindWindow(controlId); }

wxButton* CTolvaneDlg::Button(PanelButton button) const
{
    switch (button) {
    case PanelButton::Update:
        return m_UpdateButton;
    case PanelButton::ReadLog:
        return m_ReadLogButton;
    case PanelButton::Report:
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
    case ProgressBar::Log:
        break;
    }
    return m_LogBar;
}

void CTolvaneDlg::UpdateData(bool saveAndValidate)
{
    m_InExchange = true;
    if (saveAndValidate) {
        PanelValues values = Snapshot();
        for (std::size_t i = 0; i < kExchanges.size(); ++i) {
            const Exchange& e = kExchanges[i];
            wxWindow* control = Control(e.control);
            if (const auto* text = std::get_if<PanelText>(&e.member)) {
                auto* edit = dynamic_cast<wxTextCtrl*>(control);
                const wxString now = edit ? edit->GetValue() : static_cast<wxControl*>(control)->GetLabelText();
                m_ShownBytes[i] = FromWxAsShown(m_ShownBytes[i], now);
                values.*(*text) = m_ShownBytes[i];
            } else {
                values.*std::get<PanelCheck>(e.member) = static_cast<wxCheckBox*>(control)->GetValue() ? 1 : 0;
            }
        }
        StoreFromControls(values);
    } else {
        const PanelValues values = Snapshot();
        for (std::size_t i = 0; i < kExchanges.size(); ++i) {
            const Exchange& e = kExchanges[i];
            wxWindow* control = Control(e.control);
            if (const auto* text = std::get_if<PanelText>(&e.member)) {
                m_ShownBytes[i] = values.*(*text);
                const wxString shown = ToWx(m_ShownBytes[i]);
                if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
                    if (edit->GetValue() != shown) {
                        edit->ChangeValue(shown);  // sends no change notification
                    }
                } else if (auto* label = static_cast<wxControl*>(control); label->GetLabelText() != shown) {
                    label->SetLabelText(shown);
                }
            } else {
                // A member other than 0 or 1 shows as clear.
                auto* box = static_cast<wxCheckBox*>(control);
                const bool ticked = values.*std::get<PanelCheck>(e.member) == 1;
                if (box->GetValue() != ticked) {
                    box->SetValue(ticked);
                }
            }
        }
    }
    m_InExchange = false;
}

void CTolvaneDlg::WriteSetting(const char* key, const std::string& value) const
{
    // A failed write is not reported.
    tolvane::WriteSetting(m_Setup.settingsFile, kPathsSection, key, value);
}

void CTolvaneDlg::OnInitDialog(wxInitDialogEvent&)
{
    if (m_Initialised) {
        return;
    }
    m_Initialised = true;
    // The first exchange shows the members' empty texts in place of the
    // template's placeholders.
    UpdateData(false);

    SetText(&PanelValues::m_FirmwareFolder, "");
    SetText(&PanelValues::m_LogPath, ReadSetting(m_Setup.settingsFile, kPathsSection, kLogFileKey));
    const std::string folder = ReadSetting(m_Setup.settingsFile, kPathsSection, kFirmwareFolderKey);
    SetText(&PanelValues::m_FirmwareFolder, folder.empty() ? FromWx(wxGetCwd()) : folder);

    SetTexts([](PanelValues& v) { v.m_BootloaderNs = 1; });
    UpdateData(false);
    Control(id::BootloaderNs)->Disable();

    for (const char* name : kProgramModuleNames) {
        m_ModuleCombo->Append(ToWx(std::string(name) + ":"));
    }
    m_ModuleCombo->SetSelection(0);
    for (const char* entry : kFlashModuleEntries) {
        m_FlashCombo->Append(ToWx(entry));
    }
    m_FlashCombo->SetSelection(0);

    m_Timer.Start(kTimerPeriodMs);
    ServiceState.RunningFlag.Raise();
    m_CloseSignals.emplace();
    StartWorker();
}

void CTolvaneDlg::StartWorker()
{
    try {
        if (!m_Setup.jobs) {
            m_ProductJobs = ProductJobs(*m_Setup.service);
            m_Setup.jobs = &m_ProductJobs;
        }
        const CloseSignalsBlocked notForTheWorker;
        m_Worker = std::thread([this] { ServiceCycle(*this, *m_Setup.service->session, *m_Setup.jobs); });
        m_Handshake.WorkerStarted(true);
    } catch (const std::system_error&) {
        // Without a worker nothing sets RunningFlag back; the handshake knows.
        m_Handshake.WorkerStarted(false);
    }
}

void CTolvaneDlg::RunModal()
{
    ShowModal();
    m_Calls.Shutdown();
    if (m_Worker.joinable()) {
        // The handshake ended the dialog only after the worker's last act.
        m_Worker.join();
    }
    m_CloseSignals.reset();
}

void CTolvaneDlg::OnClose(wxCloseEvent& event)
{
    if (m_Handshake.OnCloseAsked()) {
        m_TimerControls->EndDialog();
        return;
    }
    // The window stays until the worker has stopped; the timer finishes the close.
    if (event.CanVeto()) {
        event.Veto();
    }
}

void CTolvaneDlg::OnCharHook(wxKeyEvent& event)
{
    // Escape asks to close, like the close box. Enter is the focused control's:
    // it presses a button and never closes the window (there is no default
    // button), so a path typed and confirmed with Enter keeps the panel open.
    if (event.GetKeyCode() == WXK_ESCAPE) {
        Close();
        return;
    }
    event.Skip();
}

void CTolvaneDlg::OnConfirmOrCancel(wxCommandEvent&) { Close(); }

void CTolvaneDlg::OnTimer(wxTimerEvent&)
{
    if (TakeCloseSignal()) {
        Close();  // as the close box does
    }
    m_Handshake.DriveControlsAndHandshake(*m_TimerControls, *this, *m_Setup.service->session);
}

void CTolvaneDlg::OnBnClickedBrowse(wxCommandEvent&)
{
    const std::optional<std::string> chosen = m_Setup.chooseFolder(*this, BrowseStart(FirmwareFolder()));
    if (!chosen) {
        return;
    }
    const std::string& folder = *chosen;
    SetText(&PanelValues::m_FirmwareFolder, folder);
    WriteSetting(kFirmwareFolderKey, folder);
    UpdateData(false);
}

void CTolvaneDlg::OnEnUpdateFolder(wxCommandEvent&)
{
    if (m_InExchange) {
        return;
    }
    UpdateData(true);
    WriteSetting(kFirmwareFolderKey, FirmwareFolder());
}

void CTolvaneDlg::OnPanelInput(wxCommandEvent&) { UpdateData(true); }

void CTolvaneDlg::OnBnClickedUpdate(wxCommandEvent&) { ServiceState.UpdateRequest.Raise(); }

void CTolvaneDlg::OnCbnSelchangeModule(wxCommandEvent&)
{
    // Nothing: the next poll and folder scan show the newly selected module.
}

void CTolvaneDlg::OnBnClickedReadLog(wxCommandEvent&) { ChooseLogFile(); }

void CTolvaneDlg::OnBnClickedReport(wxCommandEvent&) { ServiceState.ReportRequest.Raise(); }

void CTolvaneDlg::OnCbnSelchangeFlash(wxCommandEvent&)
{
    UpdateData(true);
    Control(id::UpdateFlash)->Enable();
}

void CTolvaneDlg::OnBnClickedCurrentFolder(wxCommandEvent&)
{
    const std::string folder = FromWx(wxGetCwd());
    SetText(&PanelValues::m_FirmwareFolder, folder);
    WriteSetting(kFirmwareFolderKey, folder);
    UpdateData(false);
}

void CTolvaneDlg::ChooseLogFile()
{
    const std::optional<std::string> chosen = m_Setup.chooseLogFile(*this, LogPath());
    if (!chosen || chosen->empty()) {
        return;
    }
    const std::string path = WithLogExtension(*chosen);
    SetText(&PanelValues::m_LogPath, path);
    WriteSetting(kLogFileKey, path);
    ServiceState.LogRequest.Raise();
}

// --- window operations for the worker ---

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
    m_Calls.Run([this, index] {
        if (index >= 0 && static_cast<unsigned>(index) < m_FlashCombo->GetCount()) {
            m_FlashCombo->SetSelection(index);
        }
    });
}

void CTolvaneDlg::EnableButton(PanelButton button, bool enable)
{
    m_Calls.Run([this, button, enable] { Button(button)->Enable(enable); });
}

void CTolvaneDlg::ShowMessage(const std::string& text, const std::string& caption)
{
    m_Calls.Run([this, text, caption] { m_Setup.messageBox(*this, text, caption); });
}

void CTolvaneDlg::OpenInViewer(const std::string& path)
{
    m_Calls.Run([this, path] { m_Setup.openViewer(path); });
}

} // namespace tolvane::wx
