#include "common/HelpLayout.h"

#include <algorithm>

#include "common/EscapedText.h"

namespace tolvane {

namespace {

constexpr std::size_t kTermIndent = 2;
constexpr std::size_t kTermGap = 2;  // blanks at least between a term and its text
constexpr std::size_t kTermContinuation = 2;  // a long term's further lines, beyond its first
constexpr char kKeptBlank = '\x1f';  // a blank no line is broken at (none is in a help text)

// Characters, not bytes: a UTF-8 sequence counts once (a byte that is none counts alone).
std::size_t Columns(std::string_view text)
{
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size(); ++columns) {
        const std::size_t length = Utf8SequenceLength(text, at);
        at += length == 0 ? 1 : length;
    }
    return columns;
}

// The words of text after `used` columns of the first line, each further
// line indented by indent blanks.
std::string Break(std::string_view text, std::size_t indent, std::size_t used, std::size_t width)
{
    const std::string margin(indent, ' ');
    std::string out;
    bool lineEmpty = true;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
        if (word.empty()) {
            continue;
        }
        const std::size_t columns = Columns(word);
        if (!lineEmpty && used + 1 + columns > width) {
            out += "\n" + margin;
            used = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++used;
        }
        out += word;
        used += columns;
        lineEmpty = false;
    }
    return out + "\n";
}

} // namespace

std::string HelpParagraph(std::string_view text, std::size_t indent, bool indentFirst, std::size_t width)
{
    return (indentFirst ? std::string(indent, ' ') : std::string()) + Break(text, indent, indentFirst ? indent : 0, width);
}

std::string HelpEntry(std::string_view term, std::string_view text)
{
    std::string out = std::string(kTermIndent, ' ') + std::string(term);
    const std::size_t reached = kTermIndent + Columns(term);
    if (reached + kTermGap > kHelpTextColumn) {
        // A long term (a command with its options) has lines of its own, its
        // further ones indented a little more.
        std::string termLines = out + "\n";
        if (reached > kHelpWidth) {
            // Broken between its bracketed groups, never inside one.
            std::string grouped(term);
            int depth = 0;
            for (char& c : grouped) {
                depth += c == '[' ? 1 : c == ']' ? -1 : 0;
                c = c == ' ' && depth > 0 ? kKeptBlank : c;
            }
            termLines = std::string(kTermIndent, ' ') +
                        Break(grouped, kTermIndent + kTermContinuation, kTermIndent, kHelpWidth);
            std::replace(termLines.begin(), termLines.end(), kKeptBlank, ' ');
        }
        return termLines + HelpParagraph(text, kHelpTextColumn, true);
    }
    out += std::string(kHelpTextColumn - reached, ' ');
    return out + Break(text, kHelpTextColumn, kHelpTextColumn, kHelpWidth);
}

} // namespace tolvane
