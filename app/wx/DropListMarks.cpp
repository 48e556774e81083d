#include "app/wx/DropListMarks.h"

#include <gtk/gtk.h>
#include <wx/choice.h>

#include <string>

namespace tolvane::wx {

namespace {

constexpr const char* kMarksKey = "tolvane-marked-entries";

struct Marks {
    std::vector<bool> marked;
    GdkRGBA colour{};
};

Marks* MarksOf(GtkWidget* widget) { return static_cast<Marks*>(g_object_get_data(G_OBJECT(widget), kMarksKey)); }

// The renderer's text as wx's list keeps it (column 0), and the mark.
void DrawEntry(GtkCellLayout*, GtkCellRenderer* renderer, GtkTreeModel* model, GtkTreeIter* iter, gpointer data)
{
    gchar* text = nullptr;
    gtk_tree_model_get(model, iter, 0, &text, -1);
    GtkTreePath* path = gtk_tree_model_get_path(model, iter);
    const gint* indices = path ? gtk_tree_path_get_indices(path) : nullptr;
    const auto& marks = *static_cast<const Marks*>(data);
    const bool marked = indices && indices[0] >= 0 && static_cast<std::size_t>(indices[0]) < marks.marked.size() &&
                        marks.marked[static_cast<std::size_t>(indices[0])];
    g_object_set(renderer, "text", text, "underline", marked ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE,
                 "foreground-rgba", marked ? &marks.colour : nullptr, "foreground-set", marked ? TRUE : FALSE,
                 nullptr);
    if (path) {
        gtk_tree_path_free(path);
    }
    g_free(text);
}

} // namespace

void MarkDropListEntries(wxChoice& list, const std::vector<bool>& marked, const wxColour& colour)
{
    GtkWidget* widget = list.GetHandle();
    if (!GTK_IS_COMBO_BOX(widget)) {
        return;
    }
    Marks* marks = MarksOf(widget);
    if (!marks) {
        marks = new Marks;
        // The widget keeps the marks; they go with it.
        g_object_set_data_full(G_OBJECT(widget), kMarksKey, marks, [](gpointer p) { delete static_cast<Marks*>(p); });
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(widget));
        if (cells) {
            gtk_cell_layout_set_cell_data_func(GTK_CELL_LAYOUT(widget), GTK_CELL_RENDERER(cells->data), DrawEntry,
                                               marks, nullptr);
        }
        g_list_free(cells);
    }
    marks->marked = marked;
    constexpr double kFull = 255.0;
    marks->colour = {colour.Red() / kFull, colour.Green() / kFull, colour.Blue() / kFull, 1.0};
    gtk_widget_queue_draw(widget);
}

bool DropListEntryMarked(wxChoice& list, unsigned index)
{
    const Marks* marks = MarksOf(list.GetHandle());
    return marks && index < marks->marked.size() && marks->marked[index];
}

} // namespace tolvane::wx
