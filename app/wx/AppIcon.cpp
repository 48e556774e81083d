/*
 * Wraps the XPM image compiled into the program in a bundle holding that one icon.
 */
#include "app/wx/AppIcon.h"

#include <wx/icon.h>

#include "res/tolvane.xpm"

namespace tolvane::wx {

wxIconBundle AppIcons() { return wxIconBundle(wxIcon(tolvane_xpm)); }

} // namespace tolvane::wx
