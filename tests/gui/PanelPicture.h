#pragma once
// Pictures of the panel as GTK draws it, for a person to look at: controls are
// drawn into an image in memory (no screen grab, so nothing depends on when
// the X server got the pixels) and saved as PNG among the GUI tests'
// artifacts. Window thread only.

#include <cairo.h>

#include <filesystem>
#include <string>

class wxWindow;

namespace tolvane::testing {

// Where the GUI tests leave their pictures: $TOLVANE_GUI_ARTIFACTS, else the
// artifacts folder beside the test program in the build folder. Created on demand.
std::filesystem::path ArtifactPath(const std::string& fileName);

class Picture {
public:
    Picture(int width, int height);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Draws the window (with its children) with its top left corner at x, y.
    void Draw(wxWindow& window, int x, int y);
    // Draws another picture (a toolkit window drawn on its own) at x, y.
    void DrawSurface(cairo_surface_t* surface, int x, int y);
    // Saves the picture and prints where; false when it could not be written.
    bool Save(const std::filesystem::path& path) const;
    std::string Pixels() const;

private:
    cairo_surface_t* surface_;
};

// The window's pixels as GTK draws it now, for comparing two looks.
std::string Pixels(wxWindow& window);

} // namespace tolvane::testing
