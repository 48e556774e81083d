#pragma once
// The programs' --help laid out for a terminal of 80 columns, whatever the
// language: each paragraph and each entry is one text (one message to
// translate), and the lines are broken here, at blanks, counting characters
// rather than bytes.
//
// Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

inline constexpr std::size_t kHelpWidth = 80;
// Where an entry's text starts: two blanks, the term, at least two blanks.
inline constexpr std::size_t kHelpTextColumn = 23;

// text broken into lines of at most width characters, each line after the
// first (and the first too when indentFirst) indented by indent blanks; ends
// with a newline. A word longer than a line stands on a line of its own.
std::string HelpParagraph(std::string_view text, std::size_t indent = 0, bool indentFirst = false,
                          std::size_t width = kHelpWidth);

// "  TERM" and the text beside it from kHelpTextColumn on (below it when the
// term reaches that far), broken as HelpParagraph breaks it.
std::string HelpEntry(std::string_view term, std::string_view text);

} // namespace tolvane
