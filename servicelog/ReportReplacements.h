#pragma once
// The replacement list of the service report: the tester's line end (a single
// CR) and its forms of umlauts and of the sharp s turned into plain text.
// Applied in exactly this order, each step a ReplaceAll over the whole text, so
// a "|" before byte 225 survives (the "|a" step has run before the byte becomes
// "ae").
//
// Pure; any thread.

#include <array>
#include <string>
#include <string_view>

namespace tolvane {

struct ReportReplacement {
    std::string_view pattern;
    std::string_view replacement;
};

inline constexpr std::array<ReportReplacement, 14> kReportReplacements{{
    {"\r", "\r\n"},
    {"|a", "ae"},
    {"|A", "Ae"},
    {"|u", "ue"},
    {"|U", "Ue"},
    {"|o", "oe"},
    {"|O", "Oe"},
    {"\xE1", "ae"},
    {"\xC1", "Ae"},
    {"\xF5", "ue"},
    {"\xD5", "Ue"},
    {"\xEF", "oe"},
    {"\xCF", "Oe"},
    {"~", "ss"},
}};

void ApplyReportReplacements(std::string& text);

} // namespace tolvane
