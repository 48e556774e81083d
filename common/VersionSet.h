#pragma once
// The 30 version words of a tester or of a firmware folder: bootloader, flash
// modules 0..12, program modules 0..15. A word counts hundredths (131 is 1.31);
// 0 means "not read" / "no valid file".

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolvane {

inline constexpr std::size_t kFlashModuleCount = 13;
inline constexpr std::size_t kProgramModuleCount = 16;

struct VersionSet {
    static constexpr std::size_t kBootloaderWord = 0;
    static constexpr std::size_t kFirstFlashWord = 1;
    static constexpr std::size_t kFirstModuleWord = kFirstFlashWord + kFlashModuleCount;  // 14
    static constexpr std::size_t kWordCount = kFirstModuleWord + kProgramModuleCount;     // 30

    std::array<std::uint32_t, kWordCount> words{};

    std::uint32_t& Bootloader() { return words[kBootloaderWord]; }
    std::uint32_t Bootloader() const { return words[kBootloaderWord]; }
    // Callers pass j < kFlashModuleCount and i < kProgramModuleCount; at() keeps a slip loud.
    std::uint32_t& Flash(std::size_t j) { return words.at(kFirstFlashWord + j); }
    std::uint32_t Flash(std::size_t j) const { return words.at(kFirstFlashWord + j); }
    std::uint32_t& Module(std::size_t i) { return words.at(kFirstModuleWord + i); }
    std::uint32_t Module(std::size_t i) const { return words.at(kFirstModuleWord + i); }
};

} // namespace tolvane
