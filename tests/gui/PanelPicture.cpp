#include "tests/gui/PanelPicture.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include <cstdlib>
#include <iostream>
#include <system_error>

namespace tolvane::testing {

std::filesystem::path ArtifactPath(const std::string& fileName)
{
    const char* chosen = std::getenv("TOLVANE_GUI_ARTIFACTS");
    // A variable that is set but empty counts as unset.
    const std::filesystem::path folder = chosen && *chosen ? chosen : TOLVANE_GUI_ARTIFACTS_DIR;
    std::error_code error;
    // An error is not reported here; it shows when Save cannot write into the folder.
    std::filesystem::create_directories(folder, error);
    return folder / fileName;
}

Picture::Picture(int width, int height) : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height))
{
    // A white ground where no window is drawn.
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
}

Picture::~Picture() { cairo_surface_destroy(surface_); }

void Picture::Draw(wxWindow& window, int x, int y)
{
    // GTK draws nothing of a widget whose layout is still pending (a list whose
    // entry just changed, a label with a new text): lay the window out now.
    GtkWidget* widget = window.GetHandle();
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (GTK_IS_CONTAINER(top)) {
        gtk_container_check_resize(GTK_CONTAINER(top));
    }
    cairo_t* cr = cairo_create(surface_);
    // The widget draws from its own origin, so the shift places it. Each call has a fresh context,
    // so offsets do not add up.
    cairo_translate(cr, x, y);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
}

void Picture::DrawSurface(cairo_surface_t* surface, int x, int y)
{
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_surface(cr, surface, x, y);
    cairo_paint(cr);
    cairo_destroy(cr);
}

bool Picture::Save(const std::filesystem::path& path) const
{
    cairo_surface_flush(surface_);
    const bool saved = cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
    std::cout << (saved ? "picture: " : "picture NOT written: ") << path.string() << std::endl;
    return saved;
}

// Copies whole rows including any padding: at 4 bytes per pixel, a 10 by 5 picture with a stride
// of 40 gives 200 bytes.
std::string Picture::Pixels() const
{
    cairo_surface_flush(surface_);
    const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(surface_));
    const auto bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)) *
                       static_cast<std::size_t>(cairo_image_surface_get_height(surface_));
    return std::string(data, bytes);
}

std::string Pixels(wxWindow& window)
{
    const wxSize size = window.GetSize();
    Picture picture(size.x, size.y);
    picture.Draw(window, 0, 0);
    return picture.Pixels();
}

} // namespace tolvane::testing
