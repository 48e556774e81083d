#include "firmware/ImageTrailer.h"

#include <algorithm>
#include <limits>

#include "common/LittleEndian.h"
#include "common/VersionSet.h"
#include "device/FrameChecksum.h"

namespace tolvane {

namespace {

// Trailer layouts, counted back from the end of the file.
constexpr std::size_t kChecksumSize = kWordBytes;                 // checksum: the last word
constexpr std::size_t kBootloaderTrailerSize = 3 * kWordBytes;    // version, spare word, checksum
constexpr std::size_t kFlashTrailerSize = 2 * kWordBytes;         // version, checksum
constexpr std::size_t kProgramFixedTrailerSize = 2 * kWordBytes;  // count, checksum (versions before them)
constexpr std::size_t kProgramCountBack = 2 * kWordBytes;         // count word at size - 8

// A stored module count above this is a damaged count, taken as two modules.
constexpr std::uint32_t kMaxTrustedModuleCount = 100;
constexpr std::uint32_t kFallbackModuleCount = 2;

std::uint32_t EffectiveModuleCount(std::uint32_t storedCount)
{
    return storedCount > kMaxTrustedModuleCount ? kFallbackModuleCount : storedCount;
}

// Images are addressed with 32-bit lengths; anything larger is no image.
bool FitsImageSize(std::size_t size) { return size <= std::numeric_limits<std::uint32_t>::max(); }

} // namespace

std::size_t ImageTrailerSize(ImageKind kind, std::uint32_t storedCount)
{
    switch (kind) {
    case ImageKind::Bootloader:
        return kBootloaderTrailerSize;
    case ImageKind::Program:
        return kProgramFixedTrailerSize + kWordBytes * EffectiveModuleCount(storedCount);
    case ImageKind::FlashModule:
        return kFlashTrailerSize;
    }
    return std::numeric_limits<std::size_t>::max();
}

std::optional<ImageTrailer> DecodeImageTrailer(ImageKind kind, const std::uint8_t* data, std::size_t size)
{
    // The program's count word must be there before the trailer size is known.
    if (data == nullptr || !FitsImageSize(size) || size < kProgramCountBack) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> image(data, size);
    const std::uint32_t storedCount =
        kind == ImageKind::Program ? LittleEndianWord(image, size - kProgramCountBack) : 0;
    const std::size_t trailerSize = ImageTrailerSize(kind, storedCount);
    if (size < trailerSize) {
        return std::nullopt;
    }

    ImageTrailer trailer;
    trailer.payloadLength = static_cast<std::uint32_t>(size - trailerSize);
    if (kind == ImageKind::Program) {
        // Module i at size - 12 - 4i; a version set has room for the first 16 only.
        const std::size_t kept = std::min<std::size_t>(EffectiveModuleCount(storedCount), kProgramModuleCount);
        const std::size_t moduleZero = size - kProgramCountBack - kWordBytes;
        for (std::size_t i = 0; i < kept; ++i) {
            trailer.versions.push_back(LittleEndianWord(image, moduleZero - kWordBytes * i));
        }
    } else {
        // Bootloader and flash module: the one version word opens the trailer.
        trailer.versions.push_back(LittleEndianWord(image, size - trailerSize));
    }
    return trailer;
}

bool ImageChecksumPasses(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size < kChecksumSize || !FitsImageSize(size)) {
        return false;
    }
    const std::size_t covered = size - kChecksumSize;
    return FrameChecksum(data, covered) == LittleEndianWord({data, size}, covered);
}

} // namespace tolvane
