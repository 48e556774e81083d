#include "app/wx/AccessibleName.h"

#include <gtk/gtk.h>

namespace tolvane::wx {

void SetAccessibleName(wxWindow& control, const wxString& name)
{
    if (AtkObject* accessible = gtk_widget_get_accessible(control.GetHandle())) {
        atk_object_set_name(accessible, name.utf8_str());
    }
}

wxString AccessibleName(wxWindow& control)
{
    AtkObject* accessible = gtk_widget_get_accessible(control.GetHandle());
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}

} // namespace tolvane::wx
