#pragma once
// Decoding of the tester's identity replies: hardware revision, serial number,
// bootloader version and the two version lists, whose layout depends on the
// bootloader version (B) read in the same poll.
//
// Pure functions on one 64-byte reply; every byte they read lies inside it,
// whatever counts the reply carries. Any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/VersionSet.h"
#include "device/CHidDevice.h"

namespace tolvane {

using ReplyBytes = std::span<const std::uint8_t, kFrameSize>;

// Reply bytes of the identity commands.
inline constexpr std::size_t kHwRevisionByte = 2;      // ReadHwRevision: one byte
inline constexpr std::size_t kIdentityWordByte = 2;    // serial, bootloader, old-layout first word
inline constexpr std::size_t kOldLayoutSecondWordByte = 6;  // second program module below B 102
inline constexpr std::size_t kVersionCountByte = 2;    // counted layouts: number of modules
inline constexpr std::size_t kFirstVersionWordByte = 6;  // counted layouts: word i at 6 + 4i
inline constexpr std::size_t kVersionWordSize = 4;

// A tester never reports a revision below this; lower values are raised to it.
inline constexpr std::uint8_t kLowestHwRevision = 4;
// From these bootloader versions on, the module and flash replies carry a count.
inline constexpr std::uint32_t kCountedModuleLayoutFrom = 102;
inline constexpr std::uint32_t kCountedFlashLayoutFrom = 211;
// Program-module words per reply; more are read with ReadMoreModuleVersions.
inline constexpr std::size_t kModulesPerReply = 8;

// A version per list entry: a value is shown as "%2.2f" (also 0, as 0.00);
// nullopt was not reported and stays "Unbekannt" with word 0.
using ModuleVersions = std::array<std::optional<std::uint32_t>, kProgramModuleCount>;
using FlashVersions = std::array<std::optional<std::uint32_t>, kFlashModuleCount>;

// Revision from byte 2, raised to kLowestHwRevision when below it.
std::uint8_t DecodeHwRevision(ReplyBytes reply);
// Bytes 2..5 read as a signed 32-bit number (0xFFFFFFFF is -1).
std::int32_t DecodeSerialNumber(ReplyBytes reply);
// Bytes 2..5, hundredths.
std::uint32_t DecodeBootloaderVersion(ReplyBytes reply);

struct FirstModuleReply {
    ModuleVersions versions;     // entries 0..7 at most
    std::size_t moreModules = 0; // entries that ReadMoreModuleVersions delivers (0..8)
};

// ReadModuleVersions: below B 102 two words (bytes 2 and 6); from B 102 a count
// in byte 2, cut to 16, with the first min(count, 8) words from byte 6.
FirstModuleReply DecodeModuleVersions(ReplyBytes reply, std::uint32_t bootloader);
// ReadMoreModuleVersions: entries 8 .. 8 + moreModules - 1 from byte 6 on.
void DecodeMoreModuleVersions(ReplyBytes reply, std::size_t moreModules, ModuleVersions& versions);
// ReadFlashVersions: below B 211 one word (bytes 2..5); from B 211 a count in
// byte 2, cut to 13, words from byte 6, where a word of 0 is not shown.
FlashVersions DecodeFlashVersions(ReplyBytes reply, std::uint32_t bootloader);

} // namespace tolvane
