#pragma once
// The dialog's font: a monospace font in place of the template's Fixedsys. The
// dialog units of the template are converted to pixels with it, so the panel
// keeps its proportions. Window thread only.

#include <wx/font.h>

namespace tolvane::wx {

// A closed drop-down list is one row high, like the edit field.
inline constexpr int kDropListRowHeightDu = 12;

wxFont DialogFont();

} // namespace tolvane::wx
