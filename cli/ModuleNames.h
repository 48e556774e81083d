#pragma once
// The names under which the command line shows and takes the tester's modules:
// the entries of the panel's two lists without their colon ("OBDII",
// "flash.fls"), and the flash module argument of "update --flash".
// Pure; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/VersionSet.h"

namespace tolvane::cli {

// The bootloader row has no list entry; it carries the panel label's name.
inline constexpr std::string_view kBootloaderName = "BOOTLDR";

// Program module i (0..15), as in the program-module list.
std::string_view ProgramModuleName(std::size_t i);
// Flash module j (0..12): "flash." and the extension of its image files.
std::string FlashModuleName(std::size_t j);

// "0".."12", or a flash module's extension with or without its dot, with or
// without "flash." in front ("bmw", ".bmw", "flash.bmw"), in any letter case.
// Nothing for anything else.
std::optional<unsigned> ParseFlashModule(std::string_view text);

} // namespace tolvane::cli
