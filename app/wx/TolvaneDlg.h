#pragma once
// CTolvaneDlg: the main panel, the program's only window. A modal wxDialog
// built from the panel's template that carries the panel data (CPanelData)
// the worker's jobs read and write. It starts the 100 ms timer and the worker
// thread when it is first shown, moves the tester session's progress and the
// panel data into its controls on every tick, takes the technician's input into the panel data
// and the run's requests, and ends only through the close handshake,
// after the worker has stopped. While an update pass or a log job is under way
// a close by the technician is asked about first; a close by signal is not.
//
// The unit is split by concern: TolvaneDlg.cpp (construction and the
// technician's input), DialogLayout.cpp (the controls), MemberExchange.cpp
// (members to controls and back), DialogClose.cpp (the worker's start, the
// timer and the close), DialogStatus.cpp (the status line and the folder
// note), DialogWorkerCalls.cpp (the window operations for the worker).
//
// Threads: the window thread owns the window and every handler. The worker
// runs the run's one job table (ProductJobs) and uses only the CPanelData
// interface (the job sink and the cycle's inputs) and the JobObserver one;
// the window operations are carried to the window thread (WindowCalls)
// while the worker waits.
//
// On GTK the window manager draws the minimised window from the icon set
// here, and there is no system menu for an "About" item.

#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/CloseSignals.h"
#include "app/PanelData.h"
#include "service/JobObserver.h"
#include "service/ServiceCycle.h"
#include "service/ServiceRun.h"
#include "app/WindowTick.h"
#include "app/wx/CloseQuestion.h"
#include "app/wx/DialogTemplate.h"
#include "app/wx/DueModules.h"
#include "app/wx/EventList.h"
#include "app/wx/FileChoosers.h"
#include "app/wx/JobNews.h"
#include "app/wx/ModalBoxes.h"
#include "app/wx/StatusLine.h"
#include "app/wx/ViewerLaunch.h"
#include "app/wx/WindowCalls.h"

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
// own jobs, settings file, viewer and answers in.
struct DialogSetup {
    // The run's firmware images and tester session, kept alive by the caller
    // for as long as the dialog; required.
    ServiceRun* service = nullptr;
    // Nothing: the run's job table (ProductJobs), whose outcomes the status
    // line tells; the program and every test of what the window does run it.
    // A test of the close alone may run a table of jobs that hold the worker
    // (they tell no outcomes).
    const ServiceJobs* jobs = nullptr;
    std::filesystem::path settingsFile;  // empty: no settings are read or written
    // Opens a file in the desktop's viewer; default: viewerProgram by argument
    // vector, a failure told on the status line.
    std::function<void(const std::string& path)> openViewer;
    std::string viewerProgram = kViewerProgram;
    // Shows a message box owned by the dialog (text, caption); default: a modal
    // box with one OK button. Runs on the window thread.
    std::function<void(wxWindow& owner, const std::string& text, const std::string& caption)> messageBox;
    // Asks whether to stop the transfer under way and close (text, caption);
    // true to stop. Default: a modal question. Runs on the window thread.
    std::function<bool(wxWindow& owner, const std::string& text, const std::string& caption)> askToStop;
    // The save dialog of "Lesen Log": given the initial full path, gives the
    // chosen one, or nothing when cancelled. Default: the platform's save dialog.
    std::function<std::optional<std::string>(wxWindow& owner, const std::string& initial)> chooseLogFile;
    // The folder chooser of "<-Suche": given the folder to open on, gives the
    // chosen one, or nothing when cancelled. Default: the GTK folder chooser,
    // run by runFolderChooser (empty: for the technician).
    std::function<std::optional<std::string>(wxWindow& owner, const std::string& start)> chooseFolder;
    RunFolderChooser runFolderChooser;
    // How long a job's text stays on the status line.
    std::chrono::milliseconds statusNoticeTime = kStatusNoticeTime;
};

// Where the window keeps, in the settings file, whether its event list is open.
inline constexpr const char* kWindowSection = "window";
inline constexpr const char* kEventListKey = "EventList";

// How many members (texts and check states) ExchangeMembers moves.
inline constexpr std::size_t kMemberExchangeCount = 19;

class CTolvaneDlg : public wxDialog, public CPanelData, public JobObserver {
public:
    // run: the run's context, kept alive by the caller for as long as the dialog.
    CTolvaneDlg(wxWindow* parent, RunContext& run, DialogSetup setup = {});
    ~CTolvaneDlg() override;

    // Runs the dialog modally; returns once the close handshake has ended it and
    // the worker thread has finished.
    void RunModal();

    // ExchangeMembers(true) moves the controls into the members,
    // ExchangeMembers(false) the members into the controls, in the order of
    // the member exchange.
    // Window thread only; never runs OnEnUpdateFolder. The status line is
    // the window's: what it shows besides the connection text never goes
    // back into the member.
    void ExchangeMembers(bool intoMembers);

    // --- window operations for the worker (CPanelData) ---
    void SelectFlash(int index) override;
    void EnableButton(JobButton button, bool enable) override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void OpenInViewer(const std::string& path) override;
    // The wait for a restarting or power-cycled tester after its bootloader:
    // on the status line with its seconds left while it lasts, its steps in
    // the event list (app/wx/TesterWaitTexts.h).
    void TesterWaitIs(const TesterWait& wait) override;

    // --- what the worker's jobs did (JobObserver), for the status line and
    // the close question ---
    void PassBegins() override;
    void PassEnded(const UpdateOutcome& outcome) override;
    void AutoModeHeld(const std::optional<UpdateOutcome>& failed) override;
    void LogJobBegins(LogJobKind kind) override;
    void LogJobEnded(LogJobKind kind, const std::optional<LogJobOutcome>& outcome) override;
    void HolderIs(const std::optional<TesterHolder>& holder) override;

    // Whether a close was asked for (the close box, a key, a signal).
    bool CloseAsked() const { return handshake_.CloseAsked(); }

    // The lines of the event list, oldest first.
    const EventLines& Events() const;

private:
    class TimerControls;

    // Layout (DialogLayout.cpp).
    void CreateControls();
    void PlaceControl(const ControlTemplate& control);
    void SetTabOrder();
    wxWindow* Control(int id) const;
    wxButton* Button(JobButton button) const;

    // The three job buttons (DialogButtons.cpp): what the worker allows, held
    // back while work is under way, with the reason of a greyed one.
    void WantButton(JobButton button, bool live);
    void ShowJobButtons();
    wxGauge* Bar(ProgressBar bar) const;

    // The worker's start, the timer and the close (DialogClose.cpp).
    void StartWorker();
    void OnInitDialog(wxInitDialogEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnConfirmOrCancel(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    // True when the technician agrees to stop what is under way (or nothing is).
    bool MayCloseNow();
    // On each tick while the question is open: its text follows the pass, and
    // it goes as a "No" once what it asked about has ended.
    void FollowTheQuestion();

    // The status line and the folder note (DialogStatus.cpp).
    PassRows Rows() const;
    void ShowStatusLine();
    void ShowStatusArea(const std::string& bytes);  // fitted to its two lines, whole in its tooltip
    // The update rows' tooltips: a marked row's failure; the flash bar's
    // place of the module in flight ("Modul 2/3"), when there is one.
    void ShowRowTips(const wxString& flashPlace);
    void ShowCaption();  // names the tester the window serves
    void TakeFinishedJobs();
    void TellNoViewer(const ViewerFailure& failure);
    void CheckFolder();         // now (the folder changed)
    void CheckFolderWhenDue();  // now and then (its files change)

    // What is due (DialogDueMarks.cpp): the versions last told, taken on each tick.
    void TakeVersions();
    void ShowDueMarks();

    // The event list (DialogEvents.cpp).
    void CreateEventList();
    void FitToEventList();  // the window's height follows the list's
    void TellEvent(const std::string& text);
    void WatchForEvents();  // on each tick: the tester, the holder, what a pass sends
    void TellPassModules(const UpdateOutcome& outcome);

    // The technician's input (TolvaneDlg.cpp).
    void WriteSetting(const char* key, const std::string& value) const;
    void WriteSetting(const char* section, const char* key, const std::string& value) const;
    void FillDefaults();
    void BindHandlers();
    void OnBnClickedBrowse(wxCommandEvent& event);
    void OnEnUpdateFolder(wxCommandEvent& event);
    void OnPanelInput(wxCommandEvent& event);
    void OnAutoMode(wxCommandEvent& event);
    void OnBnClickedUpdate(wxCommandEvent& event);
    void OnCbnSelchangeModule(wxCommandEvent& event);
    void OnBnClickedReadLog(wxCommandEvent& event);
    void OnBnClickedReport(wxCommandEvent& event);
    void OnCbnSelchangeFlash(wxCommandEvent& event);
    void OnBnClickedCurrentFolder(wxCommandEvent& event);
    void ChooseLogFile();
    void TakeFolder(const std::string& folder);

    DialogSetup setup_;
    bool initialised_ = false;
    bool inExchange_ = false;  // notifications of our own controls are not dispatched meanwhile
    // Per member exchange, the text bytes its control was last filled with (or
    // taken from), so text shown as Latin-1 is taken back as the same bytes.
    std::array<std::string, kMemberExchangeCount> shownBytes_;

    wxChoice* m_FlashCombo = nullptr;
    wxButton* m_UpdateButton = nullptr;
    wxButton* m_ReportButton = nullptr;
    wxButton* m_ReadLogButton = nullptr;
    wxGauge* m_ProgramBar = nullptr;
    wxChoice* m_ModuleCombo = nullptr;
    wxGauge* m_LogBar = nullptr;
    wxGauge* m_FlashBar = nullptr;
    wxGauge* m_BootloaderBar = nullptr;

    // The close: a stop by signal asks nothing and closes the open boxes; a
    // close by the technician during a transfer asks first, one question at a time.
    bool stoppingBySignal_ = false;
    bool asking_ = false;
    ModalBoxes boxes_;
    OpenQuestion openQuestion_;  // the product's question while it is open
    JobActivity askedIn_;        // what was under way when it was asked
    std::string questionShown_;  // its text as last shown

    // The log file last written (or the setting's at start): a chosen file
    // that could not be written gives way to it again, in the member and in
    // the settings, so the next chooser opens where a log can go.
    std::string writtenLogPath_;
    void ForgetUnwritableLogPath(const FinishedLogJob& job);
    TesterWait testerWait_;  // as the worker last told it
    bool permissionHinted_ = false;  // the box about a missing udev rule was shown; the line points at it
    EventList* events_ = nullptr;
    bool testerTold_ = false;                           // the event list has said the tester came
    std::optional<TesterHolder> holderTold_;            // the holder the event list has named
    std::map<std::size_t, std::string> sentBefore_;     // per slot sent in this pass: the tester's version before
    // The tester's and the folder's versions as the worker last left them
    // (TakeVersions), and what the panel marks as due from them.
    VersionSet deviceVersions_;
    VersionSet fileVersions_;
    bool versionsTaken_ = false;
    DueModules shownDue_;
    std::array<bool, 3> buttonLive_{};  // per JobButton: what the worker last allowed
    JobNews news_;
    ServiceJobs jobs_;  // the worker's table (built when the worker starts)
    StatusLine statusLine_;
    std::string connectionText_;  // the status member as last moved into the controls
    std::string statusShown_;     // what the status area was last given, before it was fitted
    std::chrono::steady_clock::time_point folderCheckedAt_{};
    Viewers viewers_;       // the viewers started, so their failure can be told
    std::string noViewer_;  // a viewer that failed, told instead of the report's own text

    wxTimer timer_;
    CloseHandshake handshake_;
    std::optional<CloseSignals> closeSignals_;  // while the worker runs
    std::unique_ptr<TimerControls> timerControls_;
    WindowCalls calls_;
    std::thread worker_;
};

} // namespace tolvane::wx
