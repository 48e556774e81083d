#pragma once
// Builds image files for tests: valid bootloader, program and flash module
// images with a chosen payload and versions, and damaged ones. Byte layouts as
// the tester's image files have them; every word little-endian. Any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace tolvane::testing {

using Bytes = std::vector<std::uint8_t>;

// `length` bytes of a fixed pattern that depends on the seed (different seeds
// give different checksums).
Bytes PatternPayload(std::size_t length, std::uint8_t seed = 0);

// Closes any body with its checksum: appends FrameChecksum(body) as the last word.
Bytes SealImage(Bytes body);

// payload, version, spare word, checksum.
Bytes BootloaderImage(const Bytes& payload, std::uint32_t version, std::uint32_t spare = 0);
// payload, module versions n-1 .. 0, count n, checksum.
Bytes ProgramImage(const Bytes& payload, const std::vector<std::uint32_t>& moduleVersions);
// As ProgramImage, but with a stored count word that need not match the
// number of versions written (a count above 100, a count larger than the file).
Bytes ProgramImageWithCount(const Bytes& payload, const std::vector<std::uint32_t>& moduleVersions,
                            std::uint32_t storedCount);
// payload, version, checksum.
Bytes FlashImage(const Bytes& payload, std::uint32_t version);

// The image with one bit of its checksum flipped: a new tag, and a checksum
// that no longer matches.
Bytes WithBadChecksum(Bytes image);
// The image with the bytes at a and b swapped. When a and b are equal modulo
// 256 the checksum, and with it the tag, stays the same while the contents
// change: a file that the scan must not read again.
Bytes WithSwappedBytes(Bytes image, std::size_t a, std::size_t b);

// Writes the bytes to the file, replacing it. Fails the current test on error.
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);

// The name the image tests know the scratch folder by.
using ImageFolder = TempFolder;

} // namespace tolvane::testing
