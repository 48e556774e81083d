#pragma once
// The status area's text as it fits: broken at blanks into at most two lines
// of the area's width; a text that still does not fit loses characters from
// the middle of its longest path (never the file's name at its end), or, with
// no path in it, from the middle of its longest word, and an ellipsis takes
// their place. The whole text is the area's tooltip (the dialog's).
//
// Pure; the width of a text comes from the caller (the area's font). Any thread.

#include <functional>
#include <string>

namespace tolvane::wx {

inline constexpr int kStatusLines = 2;

// How wide a text is drawn, in pixels.
using TextWidth = std::function<int(const std::string& utf8)>;

struct FittedText {
    std::string lines;    // the lines joined by '\n'; every '\n' stands for one blank of the text
    bool elided = false;  // characters were left out
};

FittedText FitText(const std::string& utf8, int width, const TextWidth& widthOf, int maxLines = kStatusLines);

} // namespace tolvane::wx
