#pragma once
// The name a screen reader announces for a control that shows no text of its
// own (the row boxes, the event list's lines). wxWidgets leaves that to GTK's
// accessibility objects on this toolkit.
//
// Window thread only.

#include <wx/string.h>
#include <wx/window.h>

namespace tolvane::wx {

void SetAccessibleName(wxWindow& control, const wxString& name);
wxString AccessibleName(wxWindow& control);

} // namespace tolvane::wx
