#include "app/wx/StatusFit.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace tolvane::wx {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // "…"

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text broken at blanks into lines no wider than width; nothing when it
// takes more than maxLines (or a word alone is wider than a line).
std::optional<std::string> Wrapped(const std::string& text, int width, const TextWidth& widthOf, int maxLines)
{
    std::string lines;
    std::string line;
    int count = 1;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        if (widthOf(longer) <= width) {
            line = longer;
        } else {
            if (line.empty() || widthOf(word) > width || ++count > maxLines) {
                return std::nullopt;
            }
            lines += line + "\n";
            line = word;
        }
        at = end + 1;
    }
    return lines + line;
}

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool isPath = false;
};

// The longest blank-free word, preferring one with a '/' (a path).
Span ElisionTarget(const std::string& text)
{
    Span best;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const bool isPath = text.find('/', at) < end;
        const bool longer = end - at > best.end - best.begin;
        if ((isPath && !best.isPath) || (isPath == best.isPath && longer)) {
            best = {at, end, isPath};
        }
        at = end + 1;
    }
    return best;
}

// The code points of a text, as byte strings.
std::vector<std::string> CodePoints(const std::string& text)
{
    std::vector<std::string> points;
    for (const char c : text) {
        if (IsContinuation(c) && !points.empty()) {
            points.back() += c;
        } else {
            points.emplace_back(1, c);
        }
    }
    return points;
}

std::string Joined(const std::vector<std::string>& points, std::size_t begin, std::size_t end)
{
    std::string text;
    for (std::size_t i = begin; i < end; ++i) {
        text += points[i];
    }
    return text;
}

// head + part + tail with more and more code points of part's middle left
// out, until it fits; nothing when even the ellipsis alone does not.
std::optional<std::string> ElidedMiddle(const std::string& head, const std::string& part, const std::string& tail,
                                        int width, const TextWidth& widthOf, int maxLines)
{
    const std::vector<std::string> points = CodePoints(part);
    const std::size_t n = points.size();
    for (std::size_t kept = n; kept-- > 0;) {
        const std::size_t front = (kept + 1) / 2;
        const std::string candidate =
            head + Joined(points, 0, front) + kEllipsis + Joined(points, n - (kept - front), n) + tail;
        if (std::optional<std::string> fits = Wrapped(candidate, width, widthOf, maxLines)) {
            return fits;
        }
    }
    return std::nullopt;
}

} // namespace

FittedText FitText(const std::string& utf8, int width, const TextWidth& widthOf, int maxLines)
{
    if (std::optional<std::string> whole = Wrapped(utf8, width, widthOf, maxLines)) {
        return {*whole, false};
    }
    // The part that may lose characters: a path keeps its last component.
    const Span target = ElisionTarget(utf8);
    std::size_t keepEnd = target.end;
    if (target.isPath) {
        const std::size_t slash = utf8.rfind('/', target.end - 1);
        if (slash != std::string::npos && slash >= target.begin && slash + 1 < target.end) {
            keepEnd = slash;
        }
    }
    if (std::optional<std::string> fits =
            ElidedMiddle(utf8.substr(0, target.begin), utf8.substr(target.begin, keepEnd - target.begin),
                         utf8.substr(keepEnd), width, widthOf, maxLines)) {
        return {*fits, true};
    }
    // Even the bare name does not fit: the whole text loses its middle.
    if (std::optional<std::string> fits = ElidedMiddle("", utf8, "", width, widthOf, maxLines)) {
        return {*fits, true};
    }
    return {kEllipsis, true};
}

} // namespace tolvane::wx
