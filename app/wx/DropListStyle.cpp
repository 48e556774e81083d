#include "app/wx/DropListStyle.h"

#include <gtk/gtk.h>
#include <wx/choice.h>

namespace tolvane::wx {

namespace {

constexpr const char* kCompactName = "tolvane-compact-droplist";
// No vertical padding and no minimum height, a little room beside the text
// and a 12-pixel arrow: an entry of eleven characters at the dialog font then
// fits the cell with the arrow beside it.
constexpr const char* kCompactCss =
    "#tolvane-compact-droplist button.combo { padding: 0 2px 0 3px; min-height: 0; }\n"
    "#tolvane-compact-droplist arrow { min-width: 12px; min-height: 12px; }\n";
// Marks a screen that already has the style sheet.
constexpr const char* kInstalledKey = "tolvane-compact-droplist-css";

void InstallStyleSheetOnce(GdkScreen* screen)
{
    if (!screen || g_object_get_data(G_OBJECT(screen), kInstalledKey)) {
        return;
    }
    GtkCssProvider* provider = gtk_css_provider_new();
    // A sheet this GTK cannot read leaves the lists as they were; nothing
    // else depends on it.
    gtk_css_provider_load_from_data(provider, kCompactCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps the provider; it lives as long as the screen.
    g_object_set_data_full(G_OBJECT(screen), kInstalledKey, provider, g_object_unref);
}

} // namespace

void UseCompactDropList(wxChoice& list)
{
    GtkWidget* widget = list.GetHandle();
    InstallStyleSheetOnce(gtk_widget_get_screen(widget));
    gtk_widget_set_name(widget, kCompactName);
}

} // namespace tolvane::wx
