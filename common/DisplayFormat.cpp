/*
 * Turns version words and percentages into the texts that people read.
 */
#include "common/DisplayFormat.h"

#include <cstdio>

namespace tolvane {

std::string FormatVersion(std::uint32_t hundredths)
{
    char text[32];
    std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(hundredths) / 100.0);
    return text;
}

std::string FormatVersionOrUnknown(std::uint32_t hundredths)
{
    // Tests the word before formatting, because FormatVersion would turn 0 into "0.00".
    return hundredths == 0 ? std::string(kUnknownText) : FormatVersion(hundredths);
}

std::string FormatPercent(unsigned percent)
{
    return std::to_string(percent) + "%";
}

} // namespace tolvane
