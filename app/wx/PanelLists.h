#pragma once
// The entries of the two drop-down lists. Entry i of the program-module list
// stands for program module i, entry j of the flash-module list for flash
// module j (image slot j + 2). Filled once when the dialog starts.

#include <array>

namespace tolvane::wx {

// Shown with "%s:".
inline constexpr std::array<const char*, 16> kProgramModuleNames{
    "OBDII", "BMW",  "VAG", "15",       "16",      "FIAT",    "VOLT.",   "OSZILL.",
    "BAT.TESTER", "BMW MR.", "OPEL", "LKW", "MERCEDES", "RENAULT", "PORSCHE", "FORD",
};

inline constexpr std::array<const char*, 13> kFlashModuleEntries{
    "flash.fls:", "flash.bmw:", "flash.bds:", "flash.fia:", "flash.blr:", "flash.mux:", "flash.opl:",
    "flash.mrs:", "flash.bmr:", "flash.umr:", "flash.ren:", "flash.prs:", "flash.frd:",
};

} // namespace tolvane::wx
