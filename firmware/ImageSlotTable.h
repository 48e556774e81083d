#pragma once
// The fixed facts of the fifteen image slots, in slot order: buffer name,
// capacity, image kind and file extensions. Start-up allocates the buffers from
// it; the folder scan finds and decodes the files with it. Constant data, any
// thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ImageSlot.h"
#include "firmware/ImageTrailer.h"

namespace tolvane {

struct ImageSlotSpec {
    std::string_view bufferName;      // names the slot in the out-of-memory message
    std::uint32_t capacity;           // bytes reserved at start-up: the largest image the slot holds
    ImageKind kind;
    std::string_view extension;       // while HwRevision is below kSecondPatternRevision
    std::string_view laterExtension;  // from kSecondPatternRevision on (differs for slots 0 and 1 only)
};

// Testers of this hardware revision and later take ".bos" and ".nos" images.
inline constexpr std::uint8_t kSecondPatternRevision = 6;

inline constexpr std::uint32_t kBootloaderCapacity = 100000;
inline constexpr std::uint32_t kProgramCapacity = 1024000;
inline constexpr std::uint32_t kFlashCapacity = 10000000;
inline constexpr std::uint32_t kSmallFlashCapacity = 0x4000;  // .blr and .mux

inline constexpr std::array<ImageSlotSpec, kImageSlotCount> kImageSlotTable{{
    {"BootloaderBuffer", kBootloaderCapacity, ImageKind::Bootloader, ".boo", ".bos"},
    {"ProgramBuffer", kProgramCapacity, ImageKind::Program, ".fir", ".nos"},
    {"flsFlashBuffer", kFlashCapacity, ImageKind::FlashModule, ".fls", ".fls"},
    {"bmwFlashBuffer", kFlashCapacity, ImageKind::FlashModule, ".bmw", ".bmw"},
    {"bdsFlashBuffer", kFlashCapacity, ImageKind::FlashModule, ".bds", ".bds"},
    {"fiaFlashBuffer", kFlashCapacity, ImageKind::FlashModule, ".fia", ".fia"},
    {"blrFlashBuffer", kSmallFlashCapacity, ImageKind::FlashModule, ".blr", ".blr"},
    {"muxFlashBuffer", kSmallFlashCapacity, ImageKind::FlashModule, ".mux", ".mux"},
    {"oplFlashBuffer", kFlashCapacity, ImageKind::FlashModule, ".opl", ".opl"},
    {"mrsFlashBuffer", kFlashCapacity, ImageKind::FlashModule, ".mrs", ".mrs"},
    {"bmrFlashBuffer", kFlashCapacity, ImageKind::FlashModule, ".bmr", ".bmr"},
    {"umrFlashBuffer", kFlashCapacity, ImageKind::FlashModule, ".umr", ".umr"},
    {"renFlashBuffer", kFlashCapacity, ImageKind::FlashModule, ".ren", ".ren"},
    {"prsFlashBuffer", kFlashCapacity, ImageKind::FlashModule, ".prs", ".prs"},
    {"frdFlashBuffer", kFlashCapacity, ImageKind::FlashModule, ".frd", ".frd"},
}};

// All image memory reserved at start-up.
inline constexpr std::uint64_t kTotalImageCapacity = 111156768;

constexpr std::uint64_t SumOfCapacities()
{
    std::uint64_t sum = 0;
    for (const ImageSlotSpec& entry : kImageSlotTable) {
        sum += entry.capacity;
    }
    return sum;
}
static_assert(SumOfCapacities() == kTotalImageCapacity);

// The extension that the slot's files carry for a tester of this revision
// (0 while none is identified).
constexpr std::string_view SlotExtension(std::size_t slot, std::uint8_t hwRevision)
{
    const ImageSlotSpec& entry = kImageSlotTable[slot];
    return hwRevision < kSecondPatternRevision ? entry.extension : entry.laterExtension;
}

} // namespace tolvane
