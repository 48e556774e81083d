#pragma once
// How the panel marks what is due on the tester (firmware/DueModules.h, the
// one due set): the file's version in a colour that stands out from the
// panel's background (in any theme, high contrast too) and in bold, the due
// entries of the two lists in that colour and underlined, and their count.
//
// Pure; window thread.

#include <cstdint>

#include "firmware/DueModules.h"

namespace tolvane::wx {

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour of a due file version on the background: the first of a few
// marking colours that reaches the contrast of body text (4.5:1) with it;
// otherwise the theme's own text colour (the bold weight then marks it alone).
Rgb DueColour(Rgb background, Rgb text);

// The contrast ratio of two colours (1 to 21), as the web's accessibility
// guidelines define it.
double ContrastRatio(Rgb a, Rgb b);

} // namespace tolvane::wx
