#pragma once
// CTolvaneDlg: the main panel, the program's only window. A modal wxDialog
// built from the panel's layout table that carries the panel data (CPanelData)
// the worker's jobs read and write. It starts the 100 ms timer and the worker
// thread when it is first shown, moves the tester session's progress and the
// panel data into its controls on every tick, takes the technician's input
// into the panel data and the requests of ServiceState, and ends only through
// the close handshake, after the worker has stopped.
//
// Threads: the window thread owns the window and every handler. The worker
// uses only the CPanelData interface; the window operations are carried to the
// window thread (WindowCalls) while the worker waits.
//
// Platform notes (GTK): there is no system menu, so the "&About Tolvane..."
// item with command 16 has no place and OnSysCommand nothing to hand on; the
// window manager draws the minimised window from the icon set here, so there is
// no OnPaint / OnQueryDragIcon of our own.

#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/CloseSignals.h"
#include "app/ServiceCycle.h"
#include "app/ServiceRun.h"
#include "app/WindowTick.h"
#include "app/wx/WindowCalls.h"
#include "common/PanelData.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxGauge;
class wxTextCtrl;
class wxWindow;
class wxCommandEvent;
class wxCloseEvent;
class wxKeyEvent;
class wxInitDialogEvent;
class wxTimerEvent;

namespace tolvane::wx {

// What the dialog is run with. The program uses the defaults; tests put their
// own jobs, settings file and viewer in.
struct DialogSetup {
    // The run's firmware images and tester session, kept alive by the caller
    // for as long as the dialog; required.
    ServiceRun* service = nullptr;
    // The worker's jobs; nothing: the product's, on service.
    const ServiceJobs* jobs = nullptr;
    std::filesystem::path settingsFile;  // empty: no settings are read or written
    // Opens a file in the desktop's viewer; default: xdg-open by argument vector.
    std::function<void(const std::string& path)> openViewer;
    // Shows a message box owned by the dialog (text, caption); default: a modal
    // box with one OK button. Runs on the window thread.
    std::function<void(wxWindow& owner, const std::string& text, const std::string& caption)> messageBox;
    // The save dialog of "Lesen Log": given the initial full path, gives the
    // chosen one, or nothing when cancelled. Default: the platform's save dialog.
    std::function<std::optional<std::string>(wxWindow& owner, const std::string& initial)> chooseLogFile;
    // The folder chooser of "<-Suche": given the folder to open on, gives the
    // chosen one, or nothing when cancelled. Default: the platform's chooser.
    std::function<std::optional<std::string>(wxWindow& owner, const std::string& start)> chooseFolder;
};

// How many members (texts and check states) UpdateData moves.
inline constexpr std::size_t kMemberExchangeCount = 19;

class CTolvaneDlg : public wxDialog, public CPanelData {
public:
    // run: the run's context, kept alive by the caller for as long as the dialog.
    CTolvaneDlg(wxWindow* parent, RunContext& run, DialogSetup setup = {});
    ~CTolvaneDlg() override;

    // Runs the dialog modally; returns once the close handshake has ended it and
    // the worker thread has finished.
    void RunModal();

    // UpdateData(TRUE) moves the controls into the members, UpdateData(FALSE) the
    // members into the controls, in the order of the member exchange. Window
    // thread only; never runs OnEnUpdateFolder.
    void UpdateData(bool saveAndValidate);

    // --- window operations for the worker (CPanelData) ---
    int ModuleSelection() override;
    int FlashSelection() override;
    void SelectFlash(int index) override;
    void EnableButton(PanelButton button, bool enable) override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void OpenInViewer(const std::string& path) override;

    bool WorkerRunning() const { return m_Worker.joinable(); }

private:
    class TimerControls;

    void CreateControls();
    wxWindow* Control(int id) const;
    wxButton* Button(PanelButton button) const;
    wxGauge* Bar(ProgressBar bar) const;
    void WriteSetting(const char* key, const std::string& value) const;
    void StartWorker();

    // Handlers of the message map.
    void OnInitDialog(wxInitDialogEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnConfirmOrCancel(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnBnClickedBrowse(wxCommandEvent& event);
    void OnEnUpdateFolder(wxCommandEvent& event);
    void OnPanelInput(wxCommandEvent& event);
    void OnBnClickedUpdate(wxCommandEvent& event);
    void OnCbnSelchangeModule(wxCommandEvent& event);
    void OnBnClickedReadLog(wxCommandEvent& event);
    void OnBnClickedReport(wxCommandEvent& event);
    void OnCbnSelchangeFlash(wxCommandEvent& event);
    void OnBnClickedCurrentFolder(wxCommandEvent& event);
    void ChooseLogFile();

    DialogSetup m_Setup;
    ServiceJobs m_ProductJobs;  // what m_Setup.jobs names when the caller gave none
    bool m_Initialised = false;
    bool m_InExchange = false;  // notifications of our own controls are not dispatched meanwhile
    // Per member exchange, the text bytes its control was last filled with (or
    // taken from), so text shown as Latin-1 is taken back as the same bytes.
    std::array<std::string, kMemberExchangeCount> m_ShownBytes;

    wxChoice* m_FlashCombo = nullptr;
    wxButton* m_UpdateButton = nullptr;
    wxButton* m_ReportButton = nullptr;
    wxButton* m_ReadLogButton = nullptr;
    wxGauge* m_ProgramBar = nullptr;
    wxChoice* m_ModuleCombo = nullptr;
    wxGauge* m_LogBar = nullptr;
    wxGauge* m_FlashBar = nullptr;
    wxGauge* m_BootloaderBar = nullptr;

    wxTimer m_Timer;
    CloseHandshake m_Handshake;
    std::optional<CloseSignals> m_CloseSignals;  // while the worker runs
    std::unique_ptr<TimerControls> m_TimerControls;
    WindowCalls m_Calls;
    std::thread m_Worker;
};

} // namespace tolvane::wx
