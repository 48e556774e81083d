#include "app/wx/DueModules.h"

#include <algorithm>
#include <cmath>

namespace tolvane::wx {

namespace {

constexpr double kBodyTextContrast = 4.5;

bool Due(std::uint32_t device, std::uint32_t file) { return file != 0 && device < file; }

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

std::size_t DueModules::Count() const
{
    return (bootloader ? 1 : 0) + static_cast<std::size_t>(std::count(modules.begin(), modules.end(), true)) +
           static_cast<std::size_t>(std::count(flash.begin(), flash.end(), true));
}

DueModules DueFrom(const VersionSet& device, const VersionSet& files)
{
    DueModules due;
    due.bootloader = Due(device.Bootloader(), files.Bootloader());
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        due.modules[i] = Due(device.Module(i), files.Module(i));
    }
    for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
        due.flash[j] = Due(device.Flash(j), files.Flash(j));
    }
    return due;
}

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
