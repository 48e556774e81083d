// CTolvaneDlg: the status line and the note below the folder field. The
// status member holds the connection text; the line shows, in between, what
// the worker is doing and what a job did (StatusLine).

#include "app/wx/TolvaneDlg.h"

#include <wx/gauge.h>
#include <wx/stattext.h>

#include "app/wx/FolderNote.h"
#include "app/wx/PanelLayout.h"
#include "app/wx/StatusFit.h"
#include "app/wx/StatusTexts.h"
#include "app/wx/TesterWaitTexts.h"
#include "app/wx/TextConversion.h"
#include "app/wx/WindowTranslations.h"
#include "common/Translatable.h"
#include "service/Settings.h"
#include "common/DisplayFormat.h"

namespace tolvane::wx {

namespace {

// After the "Nicht verbunden" of a tester this user may not open.
constexpr const char* kPermissionPointer = N_("\xE2\x80\x93 keine Zugriffsrechte: udev-Regel aus dem Paket tolvane-cli fehlt");

// The folder's files change without the field changing (a copy under way).
constexpr std::chrono::seconds kFolderRecheck{2};

void ShowLabel(wxWindow& control, const std::string& bytes)
{
    auto& label = static_cast<wxControl&>(control);
    const wxString shown = Shown(bytes);
    if (label.GetLabelText() != shown) {
        label.SetLabelText(shown);
    }
}

} // namespace

PassRows CTolvaneDlg::Rows() const
{
    // Rows kept from a pass that is over tell nothing of the one running.
    if (PassRowsKept()) {
        return {};
    }
    return {Progress(ProgressRow::Bootloader), Progress(ProgressRow::Program), Progress(ProgressRow::Flash),
            Text(&PanelValues::m_FlashProgressText) == kDoneText};
}

void CTolvaneDlg::ShowStatusLine()
{
    const JobActivity activity = news_.Now();
    // The wait for a restarting or power-cycled tester outranks the
    // bootloader's row, which stays as it ended.
    std::optional<std::string> running = WaitStatusText(testerWait_);
    if (!running) {
        running = RunningPassText(activity, Rows());
    }
    // Of several flash modules, the place of the one in flight ("Modul 5/13"),
    // on the line and on the flash row's bar.
    const PhaseStart flash = ShownPhase(ProgressRow::Flash);
    wxString place;
    if (running && activity.passFlashModule && flash.count > 1) {
        const std::string text =
            FillIn(Tr("Modul {1}/{2}"), {std::to_string(flash.place), std::to_string(flash.count)});
        *running += " " + text;
        place = ToWx(text);
    }
    ShowRowTips(place);
    if (!running) {
        running = RunningLogJobText(activity);
    }
    const bool connected = setup_.service->session->Connected.IsRaised();
    std::string shown = statusLine_.Shown(connectionText_, running, activity.holder, connected, StatusLine::Clock::now());
    // Once the failure's own text has gone, the line says why Auto mode
    // does not try again.
    if (connected && activity.autoHeld && shown == connectionText_) {
        shown = AutoHeldText(*activity.autoHeld);
    }
    if (connected) {
        permissionHinted_ = false;
    } else if (permissionHinted_ && shown == connectionText_) {
        // The box has gone; the line keeps pointing at what it said.
        shown = FromWx(Shown(shown)) + " " + Tr(kPermissionPointer);
    }
    ShowStatusArea(shown);
}

void CTolvaneDlg::ShowRowTips(const wxString& flashPlace)
{
    struct RowControls {
        ProgressRow row;
        int text;
        int bar;
    };
    static constexpr RowControls kRows[] = {
        {ProgressRow::Bootloader, id::BootloaderProgressText, id::BootloaderBar},
        {ProgressRow::Program, id::ProgramProgressText, id::ProgramBar},
        {ProgressRow::Flash, id::FlashProgressText, id::FlashBar},
    };
    const auto show = [](wxWindow& control, const wxString& tip) {
        if (control.GetToolTipText() != tip) {
            control.SetToolTip(tip);
        }
    };
    // The row a failed pass marked says, on its text and its bar, where and why.
    const std::optional<RowFailure> failed = FailedRow();
    for (const RowControls& r : kRows) {
        const wxString tip = failed && failed->row == r.row ? ToWx(RowFailureText(failed->pass)) : wxString();
        show(*Control(r.text), tip);
        show(*Control(r.bar), r.row == ProgressRow::Flash && !flashPlace.empty() ? flashPlace : tip);
    }
}

void CTolvaneDlg::ShowStatusArea(const std::string& bytes)
{
    if (bytes == statusShown_) {
        return;
    }
    statusShown_ = bytes;
    auto& area = static_cast<wxStaticText&>(*Control(id::Status));
    const wxString whole = Shown(bytes);
    const FittedText fitted = FitText(FromWx(whole), area.GetClientSize().GetWidth(), [&](const std::string& text) {
        return area.GetTextExtent(ToWx(text)).GetWidth();
    });
    area.SetLabelText(ToWx(fitted.lines));
    area.SetToolTip(whole);
}

void CTolvaneDlg::ShowCaption()
{
    // The serial the last refresh read, while that tester is still the one
    // held, also while a pass waits for it to come back.
    std::optional<std::string> held;
    const std::string serial = Text(&PanelValues::m_SerialText);
    const bool holding = setup_.service->session->Connected.IsRaised() || WaitingForTester();
    if (holding && !serial.empty() && serial != kUnknownText) {
        held = serial;
    }
    const wxString caption = ToWx(CaptionText(held, setup_.service->tester));
    if (GetTitle() != caption) {
        SetTitle(caption);
    }
}

void CTolvaneDlg::TellNoViewer(const ViewerFailure& failure)
{
    // Outlasts the report's own text, which may come after it.
    noViewer_ = NoViewerText(failure.path, failure.reason);
    statusLine_.Notice(noViewer_, StatusLine::Clock::now());
    TellEvent(noViewer_);
}

void CTolvaneDlg::TakeFinishedJobs()
{
    for (const ViewerFailure& failure : viewers_.Poll()) {
        TellNoViewer(failure);
    }
    for (const FinishedJob& job : news_.TakeFinished()) {
        if (const auto* pass = std::get_if<FinishedPass>(&job)) {
            TellPassModules(pass->outcome);
        }
        std::optional<std::string> text = FinishedText(job);
        if (text) {
            TellEvent(*text);
        }
        // A report the viewer could not show: that is what the technician
        // needs to read (the text has the report's path as well).
        const auto* log = std::get_if<FinishedLogJob>(&job);
        if (log) {
            ForgetUnwritableLogPath(*log);
        }
        if (log && log->kind == LogJobKind::Report) {
            if (!noViewer_.empty()) {
                text = noViewer_;
            }
            noViewer_.clear();
        }
        if (text) {
            statusLine_.Notice(*text, StatusLine::Clock::now());
        }
    }
}

void CTolvaneDlg::ForgetUnwritableLogPath(const FinishedLogJob& job)
{
    if (job.kind != LogJobKind::Download) {
        return;
    }
    const LogJobOutcome& outcome = job.outcome;
    if (outcome.end == LogJobEnd::Done) {
        writtenLogPath_ = outcome.path;
    } else if (outcome.end == LogJobEnd::Failed &&
               (outcome.failedStep == LogJobStep::OpenFile || outcome.failedStep == LogJobStep::WriteFile) &&
               LogPath() != writtenLogPath_) {
        SetText(&PanelValues::m_LogPath, writtenLogPath_);
        WriteSetting(kLogFileKey, writtenLogPath_);
    }
}

void CTolvaneDlg::CheckFolder()
{
    folderCheckedAt_ = std::chrono::steady_clock::now();
    ShowLabel(*Control(id::FolderNote), FolderNoteText(FirmwareFolder(), SignatureNote()));
}

void CTolvaneDlg::CheckFolderWhenDue()
{
    if (std::chrono::steady_clock::now() - folderCheckedAt_ >= kFolderRecheck) {
        CheckFolder();
    }
}

} // namespace tolvane::wx
