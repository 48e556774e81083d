#pragma once
// What is due on a tester against the firmware folder's versions, module by
// module: the bootloader, each of the 16 program modules and each flash
// module whose file carries a newer version than the tester reports, as the
// update engine compares them (the tester's word below the file's, a file of
// 0 never due) and as Auto mode would reach them (a flash module other than
// the first only on a tester that takes several). The one due count of every
// front end: the panel marks these modules and says how many are due, a bench
// row shows the same count. What an Auto pass sends of them is DueImages.h.
//
// Pure; any thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/VersionSet.h"

namespace tolvane {

struct DueModules {
    bool bootloader = false;
    std::array<bool, kProgramModuleCount> modules{};
    std::array<bool, kFlashModuleCount> flash{};

    std::size_t Count() const;
    friend bool operator==(const DueModules&, const DueModules&) = default;
};

// hwRevision 0 (a tester not identified): nothing is due, as no pass runs.
DueModules DueFrom(const VersionSet& device, const VersionSet& files, std::uint8_t hwRevision);

} // namespace tolvane
