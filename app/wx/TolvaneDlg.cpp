// CTolvaneDlg: construction, the seams' defaults and the technician's input.

#include "app/wx/TolvaneDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "service/Settings.h"
#include "app/wx/AppIcon.h"
#include "app/wx/DialogFont.h"
#include "app/wx/DialogTimerControls.h"
#include "app/wx/LogFileName.h"
#include "app/wx/StatusTexts.h"
#include "app/wx/TextConversion.h"
#include "common/Translatable.h"

namespace tolvane::wx {

CTolvaneDlg::CTolvaneDlg(wxWindow* parent, RunContext& run, DialogSetup setup)
    : wxDialog(parent, wxID_ANY, ToWx(kDialogCaption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      CPanelData(run),
      setup_(std::move(setup)),
      statusLine_(setup_.statusNoticeTime),
      timer_(this),
      handshake_(setup_.service->keepRunning),
      timerControls_(std::make_unique<TimerControls>(*this)),
      calls_(*this)
{
    FillDefaults();
    // The dialog's own handling of Escape and Enter would end it at once:
    // Escape goes through the close (OnCharHook), Enter is left to the focused
    // control.
    // Nothing here uses idle or update-UI events; without them the 100 ms timer
    // does not send both through every control on each tick.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);

    SetFont(DialogFont());
    SetIcons(AppIcons());
    CreateControls();
    BindHandlers();
}

CTolvaneDlg::~CTolvaneDlg()
{
    timer_.Stop();
    calls_.Shutdown();
    if (worker_.joinable()) {
        // Only when the dialog goes without its handshake (never in the
        // program): tell the worker to stop; its window calls are answered.
        setup_.service->keepRunning.Clear();
        worker_.join();
    }
}

void CTolvaneDlg::FillDefaults()
{
    if (!setup_.openViewer) {
        setup_.openViewer = [this](const std::string& path) {
            if (const std::optional<ViewerFailure> failed = viewers_.Open(setup_.viewerProgram, path)) {
                TellNoViewer(*failed);
            }
        };
    }
    if (!setup_.messageBox) {
        setup_.messageBox = [this](wxWindow& owner, const std::string& text, const std::string& caption) {
            boxes_.Message(owner, text, caption);
        };
    }
    if (!setup_.askToStop) {
        setup_.askToStop = [this](wxWindow& owner, const std::string& text, const std::string& caption) {
            return boxes_.Question(owner, text, caption, N_("&Ja, abbrechen"), N_("&Nein, weiterlaufen lassen"),
                                   &openQuestion_);
        };
    }
    if (!setup_.chooseLogFile) {
        setup_.chooseLogFile = AskForLogFile;
    }
    if (!setup_.chooseFolder) {
        setup_.chooseFolder = [this](wxWindow& owner, const std::string& start) {
            return AskForFolder(owner, start, boxes_, setup_.runFolderChooser);
        };
    }
}

void CTolvaneDlg::BindHandlers()
{
    Bind(wxEVT_INIT_DIALOG, &CTolvaneDlg::OnInitDialog, this);
    Bind(wxEVT_CLOSE_WINDOW, &CTolvaneDlg::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CTolvaneDlg::OnCharHook, this);
    Bind(wxEVT_BUTTON, &CTolvaneDlg::OnConfirmOrCancel, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CTolvaneDlg::OnConfirmOrCancel, this, wxID_CANCEL);
    Bind(wxEVT_TIMER, &CTolvaneDlg::OnTimer, this, timer_.GetId());
    Bind(wxEVT_BUTTON, &CTolvaneDlg::OnBnClickedBrowse, this, id::Browse);
    Bind(wxEVT_TEXT, &CTolvaneDlg::OnEnUpdateFolder, this, id::Folder);
    Bind(wxEVT_CHECKBOX, &CTolvaneDlg::OnAutoMode, this, id::AutoMode);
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

void CTolvaneDlg::WriteSetting(const char* key, const std::string& value) const
{
    WriteSetting(kPathsSection, key, value);
}

void CTolvaneDlg::WriteSetting(const char* section, const char* key, const std::string& value) const
{
    // A failed write is not reported.
    tolvane::WriteSetting(setup_.settingsFile, section, key, value);
}

void CTolvaneDlg::TakeFolder(const std::string& folder)
{
    SetText(&PanelValues::m_FirmwareFolder, folder);
    WriteSetting(kFirmwareFolderKey, folder);
    ExchangeMembers(false);
    CheckFolder();
}

void CTolvaneDlg::OnBnClickedBrowse(wxCommandEvent&)
{
    const std::optional<std::string> chosen = setup_.chooseFolder(*this, BrowseStart(FirmwareFolder()));
    if (chosen) {
        TakeFolder(*chosen);
    }
}

void CTolvaneDlg::OnEnUpdateFolder(wxCommandEvent&)
{
    if (inExchange_) {
        return;
    }
    ExchangeMembers(true);
    WriteSetting(kFirmwareFolderKey, FirmwareFolder());
    CheckFolder();
}

void CTolvaneDlg::OnPanelInput(wxCommandEvent&) { ExchangeMembers(true); }

// Ticked again: Auto mode no longer waits after a failed pass.
void CTolvaneDlg::OnAutoMode(wxCommandEvent& event)
{
    ExchangeMembers(true);
    if (event.IsChecked()) {
        setup_.service->requests.autoTicked.Raise();
    }
}

// A press that reached a button greyed meanwhile (an event sent before the
// tick that greyed it) asks for nothing.
void CTolvaneDlg::OnBnClickedUpdate(wxCommandEvent&)
{
    if (m_UpdateButton->IsEnabled()) {
        setup_.service->requests.update.Raise();
    }
}

void CTolvaneDlg::OnCbnSelchangeModule(wxCommandEvent&)
{
    // The next poll and folder scan show the newly selected module.
    StoreSelections(m_ModuleCombo->GetSelection(), m_FlashCombo->GetSelection());
}

void CTolvaneDlg::OnBnClickedReadLog(wxCommandEvent&)
{
    if (m_ReadLogButton->IsEnabled()) {
        ChooseLogFile();
    }
}

void CTolvaneDlg::OnBnClickedReport(wxCommandEvent&)
{
    if (m_ReportButton->IsEnabled()) {
        setup_.service->requests.report.Raise();
    }
}

void CTolvaneDlg::OnCbnSelchangeFlash(wxCommandEvent&)
{
    ExchangeMembers(true);
    Control(id::UpdateFlash)->Enable();
}

// The process's working directory at the moment of the click, which need not be the program's
// folder.
void CTolvaneDlg::OnBnClickedCurrentFolder(wxCommandEvent&) { TakeFolder(FromWx(wxGetCwd())); }

void CTolvaneDlg::ChooseLogFile()
{
    const std::optional<std::string> chosen = setup_.chooseLogFile(*this, LogPath());
    if (!chosen || chosen->empty()) {
        return;
    }
    const std::string path = WithLogExtension(*chosen);
    SetText(&PanelValues::m_LogPath, path);
    WriteSetting(kLogFileKey, path);
    setup_.service->requests.log.Raise();
}

} // namespace tolvane::wx
