#pragma once
// Every text that a tester's last identity refresh produced, by the panel's
// rules, the list entries that are not selected included: "%d" of the revision
// and the serial, "%2.2f" of each version word that was read ("0.00" where the
// panel shows it), "Unbekannt" for what was not read or is not shown.
//
// Plain data; kept by the tester's session (device/TesterSession.h).

#include <array>
#include <string>

#include "common/DisplayFormat.h"
#include "common/VersionSet.h"

namespace tolvane {

struct IdentityTexts {
    std::string hwRevision = kUnknownText;
    std::string serial = kUnknownText;
    std::string bootloader = kUnknownText;
    std::array<std::string, kProgramModuleCount> modules = AllUnknown<kProgramModuleCount>();
    std::array<std::string, kFlashModuleCount> flash = AllUnknown<kFlashModuleCount>();

private:
    template <std::size_t N>
    static std::array<std::string, N> AllUnknown()
    {
        std::array<std::string, N> texts;
        texts.fill(kUnknownText);
        return texts;
    }
};

} // namespace tolvane
