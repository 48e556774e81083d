#pragma once
// The dialog's own controls as the timer's tick (app/WindowTick.h) sees
// them. Window thread only; for the dialog's own files.

#include <wx/button.h>
#include <wx/gauge.h>

#include <algorithm>

#include "app/wx/TolvaneDlg.h"

namespace tolvane::wx {

inline constexpr int kProgressRange = 100;

class CTolvaneDlg::TimerControls : public WindowControls {
public:
    explicit TimerControls(CTolvaneDlg& dlg) : dlg_(dlg) {}
    void EnableButtonNow(JobButton button, bool enable) override { dlg_.WantButton(button, enable); }
    void SetProgressPosition(ProgressBar bar, std::uint8_t value) override
    {
        // Values above 100 occur and show as a full bar.
        const int position = std::min<int>(value, kProgressRange);
        wxGauge* gauge = dlg_.Bar(bar);
        if (gauge->GetValue() != position) {
            gauge->SetValue(position);
        }
    }
    void TransferToControls() override { dlg_.ExchangeMembers(false); }
    void StopTimer() override { dlg_.timer_.Stop(); }
    void EndDialog() override
    {
        if (dlg_.IsModal()) {
            dlg_.EndModal(wxID_CANCEL);
        }
    }

private:
    CTolvaneDlg& dlg_;
};

} // namespace tolvane::wx
