// CTolvaneDlg: what is due, marked (DueModules.h), from the tester's and the
// folder's versions as the poll and the scan last told them.

#include "app/wx/TolvaneDlg.h"

#include <wx/choice.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include "app/wx/DialogFont.h"
#include "app/wx/DropListMarks.h"
#include "app/wx/DueModules.h"
#include "app/wx/PanelLayout.h"
#include "app/wx/TextConversion.h"
#include "app/wx/WindowTranslations.h"
#include "common/Translatable.h"

namespace tolvane::wx {

namespace {

Rgb RgbOf(const wxColour& c) { return {c.Red(), c.Green(), c.Blue()}; }

// The colour of a due mark on the panel's background.
wxColour DueColourOn(const wxWindow& panel)
{
    const Rgb colour = DueColour(RgbOf(panel.GetBackgroundColour()),
                                 RgbOf(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)));
    return {colour.red, colour.green, colour.blue};
}


// A file version marked as due, or shown plainly.
void MarkDue(wxWindow& label, bool due)
{
    const bool bold = label.GetFont().GetWeight() == wxFONTWEIGHT_BOLD;
    if (bold == due) {
        return;
    }
    if (due) {
        label.SetForegroundColour(DueColourOn(*label.GetParent()));
        label.SetFont(DialogFont().Bold());
    } else {
        label.SetForegroundColour(wxNullColour);
        label.SetFont(DialogFont());
    }
    label.Refresh();
}

template <std::size_t N>
void MarkEntries(wxChoice& list, const std::array<bool, N>& due, const wxColour& colour)
{
    MarkDropListEntries(list, std::vector<bool>(due.begin(), due.end()), colour);
}

} // namespace

void CTolvaneDlg::TakeVersions()
{
    if (const std::optional<ReadVersions> read = VersionsRead()) {
        deviceVersions_ = read->tester;
        fileVersions_ = read->folder;
        versionsTaken_ = true;
    }
}

void CTolvaneDlg::ShowDueMarks()
{
    const std::uint8_t revision = setup_.service->session->HwRevision.Load();
    const bool identified = setup_.service->session->Connected.IsRaised() && revision != 0;
    const DueModules due =
        identified && versionsTaken_ ? DueFrom(deviceVersions_, fileVersions_, revision) : DueModules{};
    if (due != shownDue_) {
        shownDue_ = due;
        MarkEntries(*m_ModuleCombo, due.modules, DueColourOn(*this));
        MarkEntries(*m_FlashCombo, due.flash, DueColourOn(*this));
        const std::size_t count = due.Count();
        const std::string text =
            count == 0 ? std::string()
                       : FillIn(TrPlural("{1} Modul f\xC3\xA4llig", "{1} Module f\xC3\xA4llig", count),
                                {std::to_string(count)});
        static_cast<wxStaticText&>(*Control(id::DueCount)).SetLabelText(ToWx(text));
    }
    const auto selected = [](const wxChoice& list, const auto& flags) {
        const int at = list.GetSelection();
        return at >= 0 && static_cast<std::size_t>(at) < flags.size() && flags[static_cast<std::size_t>(at)];
    };
    MarkDue(*Control(id::BootloaderFile), due.bootloader);
    MarkDue(*Control(id::ModuleFile), selected(*m_ModuleCombo, due.modules));
    MarkDue(*Control(id::FlashFile), selected(*m_FlashCombo, due.flash));
}

} // namespace tolvane::wx
