/*
 * Copies the gaps between matches and the replacements into a second string, which takes the place
 * of the caller's text at the end.
 */
#include "servicelog/ReplaceAll.h"

#include <utility>

namespace tolvane {

std::size_t ReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement)
{
    if (pattern.empty()) {
        return 0;
    }
    // This view points into text, so text must stay unchanged until the tail has been appended.
    const std::string_view source(text);
    std::size_t match = source.find(pattern);
    if (match == std::string_view::npos) {
        return 0;
    }
    std::string result;
    result.reserve(source.size() + (replacement.size() > pattern.size() ? source.size() / 4 : 0));
    std::size_t copied = 0;
    std::size_t count = 0;
    while (match != std::string_view::npos) {
        result.append(source.substr(copied, match - copied));
        result.append(replacement);
        // Searching resumes behind the match: "aa" in "aaa" counts once.
        copied = match + pattern.size();
        ++count;
        match = source.find(pattern, copied);
    }
    result.append(source.substr(copied));
    text = std::move(result);
    return count;
}

} // namespace tolvane
