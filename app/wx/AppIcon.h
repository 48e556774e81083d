#pragma once
// The program's icon (res/tolvane.svg, built in as an image so the program needs
// no file beside it). Window thread only.

#include <wx/iconbndl.h>

namespace tolvane::wx {

wxIconBundle AppIcons();

} // namespace tolvane::wx
