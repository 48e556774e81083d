#pragma once
// How many images a pass in Auto mode would send to a tester against the
// firmware folder's versions: the bootloader, the program (one image for the
// 16 modules) and each flash module that is out of date, as the update
// engine's decisions choose them. A bench row shows the count before any pass.
//
// Pure; any thread.

#include <cstdint>

#include "common/VersionSet.h"

namespace tolvane {

struct DueImages {
    bool bootloader = false;
    bool program = false;
    unsigned flashModules = 0;

    unsigned Count() const { return (bootloader ? 1U : 0U) + (program ? 1U : 0U) + flashModules; }
    bool operator==(const DueImages&) const = default;
};

// hwRevision 0 (a tester not identified): nothing is due, as no pass runs.
DueImages DueInAutoMode(const VersionSet& device, const VersionSet& file, std::uint8_t hwRevision);

} // namespace tolvane
