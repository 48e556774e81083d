// Trailer decoding of all three image kinds over arbitrary file bytes: never a
// read outside the file (the bytes sit in a buffer of exactly their size), and
// the decoded trailer always agrees with the layout it claims.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "common/LittleEndian.h"
#include "common/VersionSet.h"
#include "firmware/ImageTrailer.h"

namespace {

constexpr std::size_t kCountBack = 2 * tolvane::kWordBytes;  // a program's count word, back from the end

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void CheckKind(tolvane::ImageKind kind, const std::uint8_t* data, std::size_t size)
{
    using tolvane::ImageKind;
    const std::optional<tolvane::ImageTrailer> trailer = tolvane::DecodeImageTrailer(kind, data, size);
    if (!trailer) {
        return;
    }
    Require(size >= kCountBack);
    const std::span<const std::uint8_t> image(data, size);
    const std::uint32_t storedCount = kind == ImageKind::Program ? tolvane::LittleEndianWord(image, size - kCountBack) : 0;
    const std::size_t trailerSize = tolvane::ImageTrailerSize(kind, storedCount);
    Require(trailerSize <= size);
    Require(trailer->payloadLength == size - trailerSize);
    if (kind == ImageKind::Program) {
        // Count word, then the module words before it: a trailer holds them all.
        const std::size_t modules = (trailerSize - kCountBack) / tolvane::kWordBytes;
        Require(trailer->versions.size() == std::min(modules, tolvane::kProgramModuleCount));
        for (std::size_t i = 0; i < trailer->versions.size(); ++i) {
            Require(trailer->versions[i] == tolvane::LittleEndianWord(image, size - kCountBack - tolvane::kWordBytes * (i + 1)));
        }
    } else {
        Require(trailer->versions.size() == 1);
        Require(trailer->versions[0] == tolvane::LittleEndianWord(image, size - trailerSize));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the file's size, so that any read past its end is seen.
    std::unique_ptr<std::uint8_t[]> file(new std::uint8_t[size == 0 ? 1 : size]);
    std::copy_n(data, size, file.get());
    for (auto kind : {tolvane::ImageKind::Bootloader, tolvane::ImageKind::Program, tolvane::ImageKind::FlashModule}) {
        CheckKind(kind, file.get(), size);
    }
    const bool passes = tolvane::ImageChecksumPasses(file.get(), size);
    Require(!passes || size >= tolvane::kWordBytes);
    return 0;
}
