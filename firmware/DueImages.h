#pragma once
// What a pass in Auto mode would send of the modules that are due
// (DueModules.h): the bootloader, the program (one image for the 16 modules,
// sent when any of them is due) and each flash module that is due, as the
// update engine's decisions choose them.
//
// Pure; any thread.

#include <cstdint>

#include "common/VersionSet.h"
#include "firmware/DueModules.h"

namespace tolvane {

struct DueImages {
    bool bootloader = false;
    bool program = false;
    unsigned flashModules = 0;

    unsigned Count() const { return (bootloader ? 1U : 0U) + (program ? 1U : 0U) + flashModules; }
    bool operator==(const DueImages&) const = default;
};

DueImages ImagesOf(const DueModules& due);

// hwRevision 0 (a tester not identified): nothing is due, as no pass runs.
DueImages DueInAutoMode(const VersionSet& device, const VersionSet& file, std::uint8_t hwRevision);

} // namespace tolvane
