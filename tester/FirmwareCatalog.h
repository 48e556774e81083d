#pragma once
// The virtual tester's firmware catalog: a folder of image files from which a
// completed transfer learns the versions it installs. Files are picked by
// extension (bootloader .boo/.bos, program .fir/.nos, flash module j the
// extension of its slot, .fls to .frd) and must pass their checksum; the folder
// is read at each call. Any thread (it touches only the folder).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tester/VirtualTester.h"

namespace tolvane::tester {

// The versions carried by the catalog file of this target whose payload is
// exactly these bytes; nullopt when the folder holds none (or cannot be read).
std::optional<std::vector<std::uint32_t>> CatalogVersions(const std::string& folder, Target target,
                                                          unsigned flashModule,
                                                          const std::vector<std::uint8_t>& payload);

} // namespace tolvane::tester
