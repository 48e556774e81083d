// CTolvaneDlg: construction, the seams' defaults and the technician's input.

#include "app/wx/TolvaneDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/ProgramFolder.h"
#include "app/Settings.h"
#include "app/wx/AppIcon.h"
#include "app/wx/DialogFont.h"
#include "app/wx/DialogTimerControls.h"
#include "app/wx/LogFileName.h"
#include "app/wx/StatusTexts.h"
#include "app/wx/TextConversion.h"
#include "app/ServiceState.h"

namespace tolvane::wx {

// Builds the window but starts neither timer nor worker. The setup is moved into m_Setup, which is
// declared before m_StatusLine, so the notice time has to be read from the member and not from the
// emptied parameter.
CTolvaneDlg::CTolvaneDlg(wxWindow* parent, RunContext& run, DialogSetup setup)
    : wxDialog(parent, wxID_ANY, ToWx(kDialogCaption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      CPanelData(run),
      m_Setup(std::move(setup)),
      m_StatusLine(m_Setup.statusNoticeTime),
      m_Timer(this),
      m_TimerControls(std::make_unique<TimerControls>(*this)),
      m_Calls(*this)
{
    FillProgramFolder();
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

    // Set before the controls are created, because children take over their parent's font at
    // creation.
    SetFont(DialogFont());
    SetIcons(AppIcons());
    CreateControls();
    // Bound last: an event raised while the controls are being created reaches none of these
    // handlers.
    BindHandlers();
}

// The order matters: no more ticks first, then the worker's window calls are shut down, and only
// then the join. Joining earlier could hang, with the worker waiting for a window call and this
// thread waiting for the worker.
CTolvaneDlg::~CTolvaneDlg()
{
    m_Timer.Stop();
    m_Calls.Shutdown();
    if (m_Worker.joinable()) {
        // Only when the dialog goes without its handshake (never in the
        // program): tell the worker to stop; its window calls are answered.
        ServiceState.RunningFlag.Clear();
        // A std::thread destroyed while still joinable ends the whole program, so the join cannot
        // be left out.
        m_Worker.join();
    }
}

// Fills only the seams the caller left empty, so those put in by a test stay. The defaults that
// capture this are stored in the dialog's own m_Setup and must not be copied to anything that
// outlives it.
void CTolvaneDlg::FillDefaults()
{
    if (!m_Setup.openViewer) {
        m_Setup.openViewer = [this](const std::string& path) {
            if (const std::optional<ViewerFailure> failed = m_Viewers.Open(m_Setup.viewerProgram, path)) {
                TellNoViewer(*failed);
            }
        };
    }
    if (!m_Setup.messageBox) {
        m_Setup.messageBox = [this](wxWindow& owner, const std::string& text, const std::string& caption) {
            m_Boxes.Message(owner, text, caption);
        };
    }
    if (!m_Setup.askToStop) {
        m_Setup.askToStop = [this](wxWindow& owner, const std::string& text, const std::string& caption) {
            return m_Boxes.Question(owner, text, caption, "&Ja, abbrechen", "&Nein, weiterlaufen lassen");
        };
    }
    if (!m_Setup.chooseLogFile) {
        m_Setup.chooseLogFile = AskForLogFile;
    }
    if (!m_Setup.chooseFolder) {
        // runFolderChooser is read at the click, not here, so an empty one is simply passed on.
        m_Setup.chooseFolder = [this](wxWindow& owner, const std::string& start) {
            return AskForFolder(owner, start, m_Boxes, m_Setup.runFolderChooser);
        };
    }
}

void CTolvaneDlg::BindHandlers()
{
    Bind(wxEVT_INIT_DIALOG, &CTolvaneDlg::OnInitDialog, this);
    Bind(wxEVT_CLOSE_WINDOW, &CTolvaneDlg::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CTolvaneDlg::OnCharHook, this);
    // Handlers bound at run time are tried before the base dialog's own event table, so OK and
    // Cancel arrive here first.
    Bind(wxEVT_BUTTON, &CTolvaneDlg::OnConfirmOrCancel, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CTolvaneDlg::OnConfirmOrCancel, this, wxID_CANCEL);
    // Limited to this timer's id; another timer owned by the dialog would not end up in OnTimer.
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

// The call in the body is qualified because the plain name would find this member again instead of
// the free function.
void CTolvaneDlg::WriteSetting(const char* key, const std::string& value) const
{
    // A failed write is not reported.
    tolvane::WriteSetting(m_Setup.settingsFile, kPathsSection, key, value);
}

// Shared by the chooser and the current-folder button. The member is set first, then shown. The
// text event this may cause is ignored by OnEnUpdateFolder during the exchange, so saving and
// checking are done here.
void CTolvaneDlg::TakeFolder(const std::string& folder)
{
    SetText(&PanelValues::m_FirmwareFolder, folder);
    WriteSetting(kFirmwareFolderKey, folder);
    UpdateData(false);
    CheckFolder();
}

void CTolvaneDlg::OnBnClickedBrowse(wxCommandEvent&)
{
    const std::optional<std::string> chosen = m_Setup.chooseFolder(*this, BrowseStart(FirmwareFolder()));
    // A cancelled chooser leaves folder, setting and note as they were.
    if (chosen) {
        TakeFolder(*chosen);
    }
}

void CTolvaneDlg::OnEnUpdateFolder(wxCommandEvent&)
{
    // Text put in by UpdateData is not typing; taking it back in the middle of an exchange would
    // read controls that are only partly filled.
    if (m_InExchange) {
        return;
    }
    // Must come first: FirmwareFolder() reads the member, which until then holds the text from
    // before this change. The setting is written on every change, so a half-typed path is saved
    // too.
    UpdateData(true);
    WriteSetting(kFirmwareFolderKey, FirmwareFolder());
    CheckFolder();
}

// One handler for the plain check boxes: it moves all controls into the members, so it need not
// know which one was clicked.
void CTolvaneDlg::OnPanelInput(wxCommandEvent&) { UpdateData(true); }

// Only raises the request; the update itself does not run on the window thread.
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
    // Once an entry is picked, the flash check box can be used.
    Control(id::UpdateFlash)->Enable();
}

// The process's working directory at the moment of the click, which need not be the program's
// folder.
void CTolvaneDlg::OnBnClickedCurrentFolder(wxCommandEvent&) { TakeFolder(FromWx(wxGetCwd())); }

void CTolvaneDlg::ChooseLogFile()
{
    const std::optional<std::string> chosen = m_Setup.chooseLogFile(*this, LogPath());
    // Cancelled and empty are treated alike: the old path stays and no log job is requested.
    if (!chosen || chosen->empty()) {
        return;
    }
    const std::string path = WithLogExtension(*chosen);
    // The path is stored before the request is raised below, so a worker that reacts at once
    // already finds the new one.
    SetText(&PanelValues::m_LogPath, path);
    WriteSetting(kLogFileKey, path);
    ServiceState.LogRequest.Raise();
}

} // namespace tolvane::wx
