// CTolvaneDlg: the job buttons. The worker says which job may start; the
// window greys all three while a transfer is under way and tells why a
// button is greyed in its tooltip (JobButtons.h).

#include "app/wx/TolvaneDlg.h"

#include <wx/button.h>

#include "app/wx/JobButtons.h"
#include "app/wx/PanelLayout.h"
#include "app/wx/WindowTranslations.h"

namespace tolvane::wx {

namespace {

constexpr std::array<JobButton, 3> kJobButtons{JobButton::Update, JobButton::ReadLog, JobButton::Report};

int ControlOf(JobButton button)
{
    switch (button) {
    case JobButton::Update: return id::Update;
    case JobButton::ReadLog: return id::ReadLog;
    case JobButton::Report: break;
    }
    return id::Report;
}

} // namespace

void CTolvaneDlg::WantButton(JobButton button, bool live)
{
    buttonLive_.at(static_cast<std::size_t>(button)) = live;
    ShowJobButtons();
}

void CTolvaneDlg::ShowJobButtons()
{
    const TesterSession& session = *setup_.service->session;
    const bool busy = WorkUnderWay(news_.Now(), Rows());
    for (const JobButton button : kJobButtons) {
        const ButtonState state = JobButtonState(button, buttonLive_.at(static_cast<std::size_t>(button)), busy,
                                                 session.Connected.IsRaised(), session.LogAvailable.IsRaised());
        wxButton& control = *Button(button);
        if (control.IsEnabled() != state.enabled) {
            control.Enable(state.enabled);
        }
        const char* tip = state.why ? *state.why : FixedTooltip(ControlOf(button)).value_or("");
        if (const wxString shown = Shown(tip); control.GetToolTipText() != shown) {
            control.SetToolTip(shown);
        }
    }
}

} // namespace tolvane::wx
