#pragma once
// The LogTrailer: the fixed 75-byte record that closes every block of a .log
// file. It has the header shape of a LogRecord with header length 3 (so no kind
// bytes) and record length 75, followed by eighteen 32-bit words, each low byte
// first.
//
// Pure; any thread.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolvane {

inline constexpr std::uint8_t kLogTrailerHeaderLength = 3;
inline constexpr std::uint16_t kLogTrailerLength = 75;
inline constexpr std::size_t kLogTrailerWordCount = 18;
inline constexpr std::size_t kLogTrailerWordBytes = 4;
static_assert(kLogTrailerHeaderLength + kLogTrailerWordCount * kLogTrailerWordBytes == kLogTrailerLength);

using LogTrailerWords = std::array<std::uint32_t, kLogTrailerWordCount>;
using LogTrailerBytes = std::array<std::uint8_t, kLogTrailerLength>;

// No reader of the .log file interprets the words; the download writes them as
// zeros (a value-initialised LogTrailerWords).
LogTrailerBytes EncodeLogTrailer(const LogTrailerWords& words);

} // namespace tolvane
