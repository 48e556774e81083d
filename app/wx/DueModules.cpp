#include "app/wx/DueModules.h"

#include <algorithm>
#include <cmath>

namespace tolvane::wx {

namespace {

constexpr double kBodyTextContrast = 4.5;

double Linear(std::uint8_t channel)
{
    constexpr double kFull = 255.0;
    constexpr double kKnee = 0.04045;
    constexpr double kLow = 12.92;
    constexpr double kOffset = 0.055;
    constexpr double kGamma = 2.4;
    const double c = channel / kFull;
    return c <= kKnee ? c / kLow : std::pow((c + kOffset) / (1 + kOffset), kGamma);
}

double Luminance(Rgb c)
{
    constexpr double kRed = 0.2126;
    constexpr double kGreen = 0.7152;
    constexpr double kBlue = 0.0722;
    return kRed * Linear(c.red) + kGreen * Linear(c.green) + kBlue * Linear(c.blue);
}

// Dark and light shades of orange-red and blue, in the order they are
// tried: one of them stands out on most backgrounds a theme chooses.
constexpr std::array<Rgb, 4> kMarkColours{{
    {0xB0, 0x30, 0x00},
    {0x00, 0x3C, 0xB4},
    {0xFF, 0xA0, 0x50},
    {0x8C, 0xC8, 0xFF},
}};

} // namespace

double ContrastRatio(Rgb a, Rgb b)
{
    constexpr double kFlare = 0.05;
    const double la = Luminance(a) + kFlare;
    const double lb = Luminance(b) + kFlare;
    return std::max(la, lb) / std::min(la, lb);
}

Rgb DueColour(Rgb background, Rgb text)
{
    for (const Rgb& colour : kMarkColours) {
        if (ContrastRatio(colour, background) >= kBodyTextContrast) {
            return colour;
        }
    }
    return text;
}

} // namespace tolvane::wx
