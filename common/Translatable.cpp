#include "common/Translatable.h"

#include <vector>

namespace tolvane {

namespace {
constexpr char kOpen = '{';
constexpr char kClose = '}';
constexpr char kFirstPlace = '1';
constexpr char kLastPlace = '9';
constexpr std::size_t kPlaceLength = 3;  // "{1}"
} // namespace

std::string FillIn(std::string_view sentence, std::initializer_list<std::string_view> values)
{
    const std::vector<std::string_view> given(values);
    std::string text;
    text.reserve(sentence.size());
    std::size_t i = 0;
    while (i < sentence.size()) {
        if (sentence[i] == kOpen && i + kPlaceLength <= sentence.size() && sentence[i + 2] == kClose &&
            sentence[i + 1] >= kFirstPlace && sentence[i + 1] <= kLastPlace) {
            const auto place = static_cast<std::size_t>(sentence[i + 1] - kFirstPlace);
            if (place < given.size()) {
                text += given[place];
                i += kPlaceLength;
                continue;
            }
        }
        text += sentence[i];
        ++i;
    }
    return text;
}

DottedText SplitTrailingDots(std::string_view shown)
{
    constexpr char kDot = '.';
    const std::size_t last = shown.find_last_not_of(kDot);
    const std::size_t textLength = last == std::string_view::npos ? 0 : last + 1;
    return {shown.substr(0, textLength), shown.substr(textLength)};
}

} // namespace tolvane
