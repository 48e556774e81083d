#include "firmware/DueImages.h"

#include <algorithm>

namespace tolvane {

DueImages ImagesOf(const DueModules& due)
{
    DueImages images;
    images.bootloader = due.bootloader;
    images.program = std::any_of(due.modules.begin(), due.modules.end(), [](bool module) { return module; });
    images.flashModules = static_cast<unsigned>(std::count(due.flash.begin(), due.flash.end(), true));
    return images;
}

DueImages DueInAutoMode(const VersionSet& device, const VersionSet& file, std::uint8_t hwRevision)
{
    return ImagesOf(DueFrom(device, file, hwRevision));
}

} // namespace tolvane
