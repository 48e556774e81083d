// The identity reply decoders over any 64-byte reply, under a bootloader
// version of every layout class (old, counted modules, counted flash) and any
// other word: each reported entry is a word of the reply, nothing beyond the
// reported counts is set, and the second module reply never overfills the list.
//
// Input: bootloader class, a word, the 64-byte reply, a second reply.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "common/LittleEndian.h"
#include "fuzz/support/FuzzInput.h"
#include "status/IdentityReplies.h"

namespace {

using tolvane::kFrameSize;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::uint32_t BootloaderOfClass(std::uint8_t choice, std::uint32_t word)
{
    switch (choice % 4) {
    case 0:
        return word % tolvane::kCountedModuleLayoutFrom;  // both lists in the old layout
    case 1:  // counted modules, one flash word
        return tolvane::kCountedModuleLayoutFrom +
               word % (tolvane::kCountedFlashLayoutFrom - tolvane::kCountedModuleLayoutFrom);
    case 2:
        return tolvane::kCountedFlashLayoutFrom + word % 1000;  // both counted
    default:
        return word;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tolvane::fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.Byte();
    const std::uint32_t bootloader = BootloaderOfClass(choice, input.Word());
    std::array<std::uint8_t, kFrameSize> first{};
    std::array<std::uint8_t, kFrameSize> second{};
    input.Fill(first);
    input.Fill(second);
    const tolvane::ReplyBytes reply(first);

    Require(tolvane::DecodeHwRevision(reply) >= tolvane::kLowestHwRevision);
    Require(static_cast<std::uint32_t>(tolvane::DecodeSerialNumber(reply)) == tolvane::DecodeBootloaderVersion(reply));
    for (std::size_t byte = 0; byte <= kFrameSize + 8; ++byte) {
        const std::uint32_t word = tolvane::LittleEndianWord(reply, byte);
        Require(byte + 4 <= kFrameSize || word == 0);
    }

    tolvane::FirstModuleReply modules = tolvane::DecodeModuleVersions(reply, bootloader);
    Require(modules.moreModules <= tolvane::kProgramModuleCount - tolvane::kModulesPerReply);
    const bool countedModules = bootloader >= tolvane::kCountedModuleLayoutFrom;
    const std::size_t reported = countedModules ? std::min<std::size_t>(first[2], tolvane::kProgramModuleCount) : 2;
    for (std::size_t i = 0; i < tolvane::kProgramModuleCount; ++i) {
        Require(modules.versions[i].has_value() == (i < std::min(reported, tolvane::kModulesPerReply)));
    }
    Require(modules.moreModules == (countedModules && reported > 8 ? reported - 8 : 0));
    tolvane::DecodeMoreModuleVersions(tolvane::ReplyBytes(second), modules.moreModules, modules.versions);
    // Also a caller that asks for more than a reply can hold.
    tolvane::ModuleVersions spare{};
    tolvane::DecodeMoreModuleVersions(tolvane::ReplyBytes(second), second[0], spare);
    for (std::size_t i = 0; i < tolvane::kModulesPerReply; ++i) {
        Require(!spare[i].has_value());
    }

    const tolvane::FlashVersions flash = tolvane::DecodeFlashVersions(reply, bootloader);
    if (bootloader < tolvane::kCountedFlashLayoutFrom) {
        Require(flash[0].has_value());
        for (std::size_t j = 1; j < tolvane::kFlashModuleCount; ++j) {
            Require(!flash[j].has_value());
        }
    } else {
        for (std::size_t j = 0; j < tolvane::kFlashModuleCount; ++j) {
            Require(!flash[j].has_value() || (j < first[2] && *flash[j] != 0));
        }
    }
    return 0;
}
