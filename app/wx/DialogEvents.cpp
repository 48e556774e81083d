// CTolvaneDlg: the event list below the panel (EventList.h) and what goes
// into it: the tester coming and going, the holder of a tester in use
// elsewhere, each module a pass sent with the versions before and after,
// what each job did, the boxes shown and a viewer that could not start.
// Whether the list is open is kept in the settings.

#include "app/wx/TolvaneDlg.h"

#include "app/wx/CloseQuestion.h"
#include "app/wx/EventList.h"
#include "app/wx/PanelLayout.h"
#include "app/wx/StatusTexts.h"
#include "app/wx/TesterWaitTexts.h"
#include "app/wx/TextConversion.h"
#include "app/wx/WindowTranslations.h"
#include "common/DisplayFormat.h"
#include "common/ImageSlot.h"
#include "common/Translatable.h"
#include "history/HistoryRecords.h"
#include "service/Settings.h"

namespace tolvane::wx {

namespace {

constexpr const char* kOpenValue = "1";
constexpr const char* kClosedValue = "0";
constexpr const char* kArrow = " \xE2\x86\x92 ";  // " → "

} // namespace

void CTolvaneDlg::CreateEventList()
{
    const bool opened = ReadSetting(setup_.settingsFile, kWindowSection, kEventListKey) != kClosedValue;
    const wxPoint at = ConvertDialogToPixels(wxPoint(kPanelMarginDu, kEventListTopDu));
    const int width = ConvertDialogToPixels(wxSize(kPanelContentWidthDu, 0)).GetWidth();
    events_ = new EventList(this, id::EventList, at, width, opened, [this](bool nowOpened) {
        WriteSetting(kWindowSection, kEventListKey, nowOpened ? kOpenValue : kClosedValue);
        FitToEventList();
    });
    FitToEventList();
}

void CTolvaneDlg::FitToEventList()
{
    const int bottomMargin = ConvertDialogToPixels(wxSize(0, kPanelMarginDu)).GetHeight();
    const wxSize client(ConvertDialogToPixels(wxSize(kPanelWidthDu, 0)).GetWidth(),
                        events_->GetRect().GetBottom() + 1 + bottomMargin);
    // Fixed size: no sizing border, no maximise box; the list alone changes it.
    SetMinSize(wxDefaultSize);
    SetMaxSize(wxDefaultSize);
    SetClientSize(client);
    SetMinSize(GetSize());
    SetMaxSize(GetSize());
}

const EventLines& CTolvaneDlg::Events() const { return events_->Lines(); }

void CTolvaneDlg::TellEvent(const std::string& text) { events_->Add(text); }

void CTolvaneDlg::WatchForEvents()
{
    const TesterSession& session = *setup_.service->session;
    const bool connected = session.Connected.IsRaised();
    const std::string serial = Text(&PanelValues::m_SerialText);
    const std::string hw = Text(&PanelValues::m_HwText);
    // Told once the tester has said who it is. While the pass waits for it
    // to restart or be power cycled, its leaving and return are the wait's
    // own lines (TesterWaitIs).
    const bool waiting = WaitLasts(testerWait_);
    if (!waiting && connected && !testerTold_ && !serial.empty() && serial != kUnknownText && !hw.empty() &&
        hw != kUnknownText) {
        testerTold_ = true;
        TellEvent(FillIn(Tr("Tester verbunden: SN {1}, HW {2}"), {serial, hw}));
    } else if (!waiting && !connected && testerTold_) {
        testerTold_ = false;
        TellEvent(Tr("Tester getrennt"));
    }

    const JobActivity activity = news_.Now();
    if (activity.holder != holderTold_) {
        holderTold_ = activity.holder;
        if (activity.holder) {
            TellEvent(HolderText(*activity.holder));
        }
    }

    // The bootloader's version before the pass sends it: no poll runs
    // during its transfer, so the versions last taken are those before.
    if (activity.passRunning && Rows().bootloader > 0 && versionsTaken_) {
        sentBefore_.try_emplace(kBootloaderSlot, FormatVersionOrUnknown(deviceVersions_.Bootloader()));
    }
}

void CTolvaneDlg::TellPassModules(const UpdateOutcome& outcome)
{
    for (const std::size_t slot : SentSlots(outcome)) {
        const std::string name = SlotWord(slot);
        // After: as the poll at the module's end read it.
        const auto before = sentBefore_.find(slot);
        if (before == sentBefore_.end()) {
            TellEvent(FillIn(Tr("{1} gesendet"), {name}));
            continue;
        }
        const std::uint32_t after =
            slot == kBootloaderSlot ? deviceVersions_.Bootloader() : deviceVersions_.Flash(slot - kFirstFlashSlot);
        TellEvent(FillIn(Tr("{1} gesendet: {2}"), {name, before->second + kArrow + FormatVersionOrUnknown(after)}));
    }
    sentBefore_.clear();
}

} // namespace tolvane::wx
