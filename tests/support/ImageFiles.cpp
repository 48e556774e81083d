/*
 * Builds test images in memory by appending little-endian words to a payload, and writes them to
 * disk. Each builder lays out its trailer and then hands the body to SealImage, which must come
 * last because the checksum covers everything before it. The damaging helpers work on a finished
 * image and do not reseal it.
 */
#include "tests/support/ImageFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include <stdlib.h>

#include "common/LittleEndian.h"
#include "device/FrameChecksum.h"

namespace tolvane::testing {

Bytes PatternPayload(std::size_t length, std::uint8_t seed)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Adding i >> 8 keeps the pattern from repeating every 256 bytes: with seed 0, byte 0 is 0
        // and byte 256 is 1.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed * 13 + (i >> 8));
    }
    return bytes;
}

Bytes SealImage(Bytes body)
{
    const std::uint32_t checksum = FrameChecksum(body.data(), body.size());
    AppendLittleEndianWord(body, checksum);
    return body;
}

Bytes BootloaderImage(const Bytes& payload, std::uint32_t version, std::uint32_t spare)
{
    Bytes body = payload;
    AppendLittleEndianWord(body, version);
    AppendLittleEndianWord(body, spare);
    return SealImage(std::move(body));
}

Bytes ProgramImageWithCount(const Bytes& payload, const std::vector<std::uint32_t>& moduleVersions,
                            std::uint32_t storedCount)
{
    Bytes body = payload;
    // Versions {10, 20} are stored as 20, 10, followed by the count.
    for (auto it = moduleVersions.rbegin(); it != moduleVersions.rend(); ++it) {
        AppendLittleEndianWord(body, *it);  // module n-1 first, module 0 just before the count
    }
    AppendLittleEndianWord(body, storedCount);
    return SealImage(std::move(body));
}

Bytes ProgramImage(const Bytes& payload, const std::vector<std::uint32_t>& moduleVersions)
{
    return ProgramImageWithCount(payload, moduleVersions, static_cast<std::uint32_t>(moduleVersions.size()));
}

Bytes FlashImage(const Bytes& payload, std::uint32_t version)
{
    Bytes body = payload;
    AppendLittleEndianWord(body, version);
    return SealImage(std::move(body));
}

Bytes WithBadChecksum(Bytes image)
{
    if (!image.empty()) {
        // The last byte is the checksum's high byte, so 0x12345678 becomes 0x13345678.
        image.back() ^= 0x01;
    }
    return image;
}

Bytes WithSwappedBytes(Bytes image, std::size_t a, std::size_t b)
{
    // An index outside the image throws std::out_of_range.
    std::swap(image.at(a), image.at(b));
    return image;
}

void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check below also catches late write errors.
    out.close();
    ASSERT_TRUE(out) << "cannot write " << path;
}

} // namespace tolvane::testing
