// ReplaceAll on any pattern, replacement and text (zero bytes included),
// checked against a naive left-to-right replacement; and the report's whole
// replacement list over any text, checked step by step the same way.
//
// Input: pattern length, replacement length, then pattern, replacement, text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/support/FuzzInput.h"
#include "servicelog/ReplaceAll.h"
#include "servicelog/ReportReplacements.h"

namespace {

constexpr std::size_t kLongestPart = 16;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::size_t NaiveReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement)
{
    if (pattern.empty()) {
        return 0;
    }
    std::string out;
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, pattern.size(), pattern) == 0) {
            out.append(replacement);
            at += pattern.size();
            ++count;
        } else {
            out.push_back(text[at++]);
        }
    }
    text = std::move(out);
    return count;
}

std::string AsText(std::span<const std::uint8_t> bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tolvane::fuzz::FuzzInput input(data, size);
    const std::size_t patternLength = input.Byte() % (kLongestPart + 1);
    const std::size_t replacementLength = input.Byte() % (kLongestPart + 1);
    const std::string pattern = AsText(input.Take(patternLength));
    const std::string replacement = AsText(input.Take(replacementLength));
    const std::string original = AsText(input.Rest());

    std::string text = original;
    std::string expected = original;
    Require(tolvane::ReplaceAll(text, pattern, replacement) == NaiveReplaceAll(expected, pattern, replacement));
    Require(text == expected);

    std::string report = original;
    std::string reportExpected = original;
    tolvane::ApplyReportReplacements(report);
    for (const auto& step : tolvane::kReportReplacements) {
        NaiveReplaceAll(reportExpected, step.pattern, step.replacement);
    }
    Require(report == reportExpected);
    return 0;
}
