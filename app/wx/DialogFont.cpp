#include "app/wx/DialogFont.h"

namespace tolvane::wx {

namespace {
// Fixedsys cells are about 8 x 15 pixels; a 9 point monospace font comes close.
constexpr int kDialogFontPoints = 9;
}

wxFont DialogFont() { return wxFont(wxFontInfo(kDialogFontPoints).Family(wxFONTFAMILY_TELETYPE)); }

} // namespace tolvane::wx
