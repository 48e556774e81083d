/*
 * Turns raw identity replies into numbers, with the bootloader version deciding how a version list
 * is laid out. Counts from the reply are cut to the array sizes before they serve as an index. A
 * long module list spans two replies: the first decoder says how many entries remain, and the
 * second adds them to the same array.
 */
#include "status/IdentityReplies.h"

#include <algorithm>

#include "common/LittleEndian.h"

namespace tolvane {

namespace {

// The counts are cut before they index the reply, so the last word read lies
// inside the 64 bytes; LittleEndianWord keeps any slip inside all the same.
static_assert(kFirstVersionWordByte + kModulesPerReply * kVersionWordSize <= kFrameSize);
// With 13 flash modules the last word ends at 6 + 13 * 4 = 58, within the 64 bytes.
static_assert(kFirstVersionWordByte + kFlashModuleCount * kVersionWordSize <= kFrameSize);
// One follow-up reply must be enough, because the module query sends ReadMoreModuleVersions just
// once.
static_assert(kProgramModuleCount <= 2 * kModulesPerReply);

std::size_t VersionWordByte(std::size_t index) { return kFirstVersionWordByte + index * kVersionWordSize; }

} // namespace

std::uint8_t DecodeHwRevision(ReplyBytes reply)
{
    return std::max(reply[kHwRevisionByte], kLowestHwRevision);
}

std::int32_t DecodeSerialNumber(ReplyBytes reply)
{
    // Two's complement reinterpretation, well defined since C++20.
    return static_cast<std::int32_t>(LittleEndianWord(reply, kIdentityWordByte));
}

std::uint32_t DecodeBootloaderVersion(ReplyBytes reply) { return LittleEndianWord(reply, kIdentityWordByte); }

FirstModuleReply DecodeModuleVersions(ReplyBytes reply, std::uint32_t bootloader)
{
    FirstModuleReply result;
    // This layout carries no count, so moreModules keeps its 0 and no second reply is asked for.
    if (bootloader < kCountedModuleLayoutFrom) {
        result.versions[0] = LittleEndianWord(reply, kIdentityWordByte);
        result.versions[1] = LittleEndianWord(reply, kOldLayoutSecondWordByte);
        return result;
    }
    // A count of 200 is cut to 16, which gives 8 words here and 8 in moreModules.
    const std::size_t total = std::min<std::size_t>(reply[kVersionCountByte], kProgramModuleCount);
    const std::size_t inFirst = std::min(total, kModulesPerReply);
    for (std::size_t i = 0; i < inFirst; ++i) {
        result.versions[i] = LittleEndianWord(reply, VersionWordByte(i));
    }
    result.moreModules = total - inFirst;
    return result;
}

void DecodeMoreModuleVersions(ReplyBytes reply, std::size_t moreModules, ModuleVersions& versions)
{
    // Cut again independently of the caller, so the highest index written is 8 + 8 - 1 = 15.
    const std::size_t count = std::min(moreModules, kProgramModuleCount - kModulesPerReply);
    for (std::size_t i = 0; i < count; ++i) {
        versions[kModulesPerReply + i] = LittleEndianWord(reply, VersionWordByte(i));
    }
}

FlashVersions DecodeFlashVersions(ReplyBytes reply, std::uint32_t bootloader)
{
    FlashVersions result;
    if (bootloader < kCountedFlashLayoutFrom) {
        result[0] = LittleEndianWord(reply, kIdentityWordByte);
        return result;
    }
    const std::size_t count = std::min<std::size_t>(reply[kVersionCountByte], kFlashModuleCount);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t word = LittleEndianWord(reply, VersionWordByte(i));
        // Unlike in the module list, a 0 here leaves the entry empty, so it shows as "Unbekannt"
        // and not as 0.00.
        if (word != 0) {
            result[i] = word;
        }
    }
    return result;
}

} // namespace tolvane
