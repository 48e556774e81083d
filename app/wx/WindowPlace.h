#pragma once
// Where a tolvane window opens: in the first slot of the user session that no
// running window holds (app/WindowSlot), cascaded within the work area of the
// screen, so a second window opens beside the first rather than on top of it.
// The slot's locks sit beside the single-window lock (SingleWindow).
//
// Main (window) thread, before the window is shown.

#include <optional>

#include "app/WindowSlot.h"

class wxTopLevelWindow;

namespace tolvane::wx {

// How many windows get a place of their own; a further one opens in the first
// one's place.
inline constexpr int kWindowSlots = 16;

// Takes the first free slot and moves the window to its place; the slot is
// held while the result lives. Nothing taken (every slot held, or no locks in
// the folder): the window is left where the first would open.
std::optional<WindowSlot> PlaceBesideOtherWindows(wxTopLevelWindow& window);

} // namespace tolvane::wx
