#include "app/wx/EventList.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/textctrl.h>

#include <ctime>

#include "app/wx/AccessibleName.h"
#include "app/wx/TextConversion.h"
#include "app/wx/WindowTranslations.h"
#include "common/Translatable.h"

namespace tolvane::wx {

namespace {

constexpr int kRowHeightDu = 12;
constexpr int kListHeightDu = 64;
constexpr int kGapDu = 2;
constexpr int kHeaderWidthDu = 70;
constexpr int kCopyWidthDu = 50;

constexpr const char* kOpenMark = "\xE2\x96\xBE ";    // "▾ "
constexpr const char* kClosedMark = "\xE2\x96\xB8 ";  // "▸ "

} // namespace

bool EventLines::Add(std::string line)
{
    lines_.push_back(std::move(line));
    if (lines_.size() <= capacity_) {
        return false;
    }
    lines_.pop_front();
    return true;
}

std::string EventLines::Joined() const
{
    std::string all;
    for (const std::string& line : lines_) {
        all += line + "\n";
    }
    return all;
}

std::string TimeOfDay(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[sizeof "23:59:59 "] = {};
    std::strftime(text, sizeof text, "%H:%M:%S ", &local);
    return text;
}

EventList::EventList(wxWindow* parent, wxWindowID id, const wxPoint& position, int width, bool opened,
                     std::function<void(bool opened)> onToggle)
    : wxPanel(parent, id, position, wxDefaultSize, wxTAB_TRAVERSAL, "EventList"),
      opened_(opened),
      onToggle_(std::move(onToggle)),
      width_(width)
{
    const wxSize row = parent->ConvertDialogToPixels(wxSize(kHeaderWidthDu, kRowHeightDu));
    header_ = new wxButton(this, wxID_ANY, "", wxPoint(0, 0), row, wxBU_EXACTFIT | wxBU_LEFT);
    const wxSize copy = parent->ConvertDialogToPixels(wxSize(kCopyWidthDu, kRowHeightDu));
    copy_ = new wxButton(this, wxID_ANY, Shown(N_("Kopieren")), wxPoint(width - copy.GetWidth(), 0), copy);
    copy_->SetToolTip(Shown(N_("Alle Zeilen in die Zwischenablage kopieren")));
    const int top = row.GetHeight() + parent->ConvertDialogToPixels(wxSize(0, kGapDu)).GetHeight();
    const int height = parent->ConvertDialogToPixels(wxSize(0, kListHeightDu)).GetHeight();
    text_ = new wxTextCtrl(this, wxID_ANY, "", wxPoint(0, top), wxSize(width, height),
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
    SetAccessibleName(*text_, Shown(N_("Ereignisse")));
    header_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        Open(!opened_);
        if (onToggle_) {
            onToggle_(opened_);
        }
    });
    copy_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopyAll(); });
    ShowOpened();
}

void EventList::Add(const std::string& text)
{
    std::string line = TimeOfDay(std::chrono::system_clock::now()) + text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    if (lines_.Add(line)) {
        // The oldest line goes from the control as well.
        const wxString shown = text_->GetValue();
        const int firstEnd = shown.Find('\n');
        text_->Remove(0, firstEnd == wxNOT_FOUND ? shown.length() : firstEnd + 1);
    }
    text_->AppendText(ToWx(line) + "\n");
}

void EventList::Open(bool opened)
{
    if (opened_ != opened) {
        opened_ = opened;
        ShowOpened();
    }
}

void EventList::ShowOpened()
{
    header_->SetLabel(ToWx(opened_ ? kOpenMark : kClosedMark) + Shown(N_("Ereignisse")));
    header_->SetToolTip(Shown(opened_ ? N_("Die Ereignisse ausblenden") : N_("Die Ereignisse zeigen")));
    text_->Show(opened_);
    copy_->Show(opened_);
    const wxRect bottom = opened_ ? text_->GetRect() : header_->GetRect();
    SetSize(wxSize(width_, bottom.GetBottom() + 1));
}

void EventList::CopyAll() const
{
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(ToWx(lines_.Joined())));
        wxTheClipboard->Close();
    }
}

} // namespace tolvane::wx
