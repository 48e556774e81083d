#pragma once
// How the panel shows numbers: one place for every display form.

#include <cstdint>
#include <string>
#include "common/Translatable.h"

namespace tolvane {

// Kept as written in the data (JSON, records); translated where shown.
inline constexpr const char* kUnknownText = N_("Unbekannt");
inline constexpr const char* kDoneText = N_("Fertig");

// "%2.2f" of the word (hundredths) divided by 100: 131 -> "1.31", 5 -> "0.05".
std::string FormatVersion(std::uint32_t hundredths);
// FormatVersion, or "Unbekannt" for 0 (no version read / no valid file).
std::string FormatVersionOrUnknown(std::uint32_t hundredths);
// "%d%%": 37 -> "37%".
std::string FormatPercent(unsigned percent);

} // namespace tolvane
