// CTolvaneDlg: the worker's start, the 100 ms timer and the close. The
// window ends only through the close handshake, after the worker has stopped.
// The technician's close (close box, Alt+F4, Escape) during a transfer asks
// first, with a question that follows the pass and goes by itself once the
// transfer has ended; a close signal asks nothing, closes the boxes that are
// open as if cancelled and starts the handshake, so the end of a session
// never waits for a box nobody answers.

#include "app/wx/TolvaneDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/utils.h>

#include <system_error>

#include "service/Settings.h"
#include "app/wx/CloseQuestion.h"
#include "app/wx/DialogTimerControls.h"
#include "app/wx/PanelLists.h"
#include "app/wx/TextConversion.h"

namespace tolvane::wx {

namespace {
constexpr int kTimerPeriodMs = 100;
} // namespace

void CTolvaneDlg::OnInitDialog(wxInitDialogEvent&)
{
    if (initialised_) {
        return;
    }
    initialised_ = true;
    // The first exchange shows the members' empty texts in place of the
    // template's placeholders.
    ExchangeMembers(false);

    SetText(&PanelValues::m_FirmwareFolder, "");
    SetText(&PanelValues::m_LogPath, ReadSetting(setup_.settingsFile, kPathsSection, kLogFileKey));
    writtenLogPath_ = LogPath();
    const std::string folder = ReadSetting(setup_.settingsFile, kPathsSection, kFirmwareFolderKey);
    SetText(&PanelValues::m_FirmwareFolder, folder.empty() ? FromWx(wxGetCwd()) : folder);

    SetTexts([](PanelValues& v) { v.m_BootloaderNs = 1; });
    ExchangeMembers(false);
    Control(id::BootloaderNs)->Disable();
    CheckFolder();
    ShowJobButtons();

    for (const char* name : kProgramModuleNames) {
        m_ModuleCombo->Append(ToWx(std::string(name) + ":"));
    }
    m_ModuleCombo->SetSelection(0);
    for (const char* entry : kFlashModuleEntries) {
        m_FlashCombo->Append(ToWx(entry));
    }
    m_FlashCombo->SetSelection(0);
    StoreSelections(0, 0);

    timer_.Start(kTimerPeriodMs);
    setup_.service->keepRunning.Raise();
    closeSignals_.emplace();
    StartWorker();
}

void CTolvaneDlg::StartWorker()
{
    try {
        jobs_ = setup_.jobs ? *setup_.jobs : ProductJobs(*setup_.service, *this, *this);
        const CloseSignalsBlocked notForTheWorker;
        worker_ = std::thread([this] { ServiceCycle(*setup_.service, *this, jobs_); });
        handshake_.WorkerStarted(true);
    } catch (const std::system_error&) {
        // Without a worker nothing raises keepRunning again; the handshake knows.
        handshake_.WorkerStarted(false);
    }
}

void CTolvaneDlg::RunModal()
{
    ShowModal();
    calls_.Shutdown();
    if (worker_.joinable()) {
        // The handshake ended the dialog only after the worker's last act.
        worker_.join();
    }
    closeSignals_.reset();
}

bool CTolvaneDlg::MayCloseNow()
{
    askedIn_ = news_.Now();
    const std::optional<CloseQuestion> question = CloseQuestionFor(askedIn_, Rows());
    if (!question) {
        return true;
    }
    asking_ = true;
    questionShown_ = question->text;
    const bool stop = setup_.askToStop(*this, question->text, question->caption);
    asking_ = false;
    // A signal that came while the question was open closes all the same.
    return stop || stoppingBySignal_;
}

void CTolvaneDlg::FollowTheQuestion()
{
    if (!asking_ || !openQuestion_.withdraw) {
        return;
    }
    const JobActivity now = news_.Now();
    if (AskedTransferEnded(askedIn_, now)) {
        // Nothing is left to cut short: the window stays, as after a "No".
        openQuestion_.withdraw();
        openQuestion_ = {};  // once: the box returns when this tick is over
        return;
    }
    // Between two phases nothing is in flight: the question keeps its text.
    const std::optional<CloseQuestion> question = CloseQuestionFor(now, Rows());
    if (question && question->text != questionShown_) {
        questionShown_ = question->text;
        openQuestion_.retell(questionShown_);
    }
}

void CTolvaneDlg::OnClose(wxCloseEvent& event)
{
    const bool closing = stoppingBySignal_ || handshake_.CloseAsked();
    if (asking_ || (!closing && !MayCloseNow())) {
        if (event.CanVeto()) {
            event.Veto();
        }
        return;
    }
    if (handshake_.OnCloseAsked()) {
        timerControls_->EndDialog();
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
        // May run inside an open box's own loop: the box returns once this
        // tick is over, and the handshake has begun by then.
        stoppingBySignal_ = true;
        boxes_.CancelAll();
        if (handshake_.OnCloseAsked()) {
            timerControls_->EndDialog();
            return;
        }
    }
    handshake_.DriveControlsAndHandshake(*timerControls_, *this, *setup_.service->session);
    if (IsModal() && !handshake_.CloseAsked()) {
        TakeVersions();
        WatchForEvents();
        TakeFinishedJobs();
        ShowJobButtons();
        ShowDueMarks();
        ShowStatusLine();
        ShowCaption();
        CheckFolderWhenDue();
        FollowTheQuestion();
    }
}

} // namespace tolvane::wx
