#include "app/wx/WindowPlace.h"

#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "app/wx/SingleWindow.h"
#include "app/wx/TextConversion.h"

namespace tolvane::wx {

namespace {
// One step of the cascade, in dialog units (about 35 by 38 pixels at the
// panel's font): more than a window manager's caption down, so the caption of
// the window behind stays in sight, and as much to the right.
constexpr int kCascadeStepXDu = 20;
constexpr int kCascadeStepYDu = 20;
} // namespace

std::optional<WindowSlot> PlaceBesideOtherWindows(wxTopLevelWindow& window)
{
    const std::string prefix = FromWx("tolvane-" + wxGetUserId() + "-window-slot-");
    std::optional<WindowSlot> slot = WindowSlot::TakeFree(FromWx(SessionFolder()), prefix, kWindowSlots);
    const int displayIndex = wxDisplay::GetFromWindow(&window);
    const wxRect area = wxDisplay(displayIndex == wxNOT_FOUND ? 0U : static_cast<unsigned>(displayIndex))
                            .GetClientArea();
    const wxPoint step = window.ConvertDialogToPixels(wxPoint(kCascadeStepXDu, kCascadeStepYDu));
    const wxSize size = window.GetSize();
    const ScreenPoint place = CascadePlace(slot ? slot->Index() : 0, {{area.x, area.y}, area.width, area.height},
                                           size.GetWidth(), size.GetHeight(), {step.x, step.y});
    window.Move(place.x, place.y);
    return slot;
}

} // namespace tolvane::wx
