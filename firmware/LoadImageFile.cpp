#include "firmware/LoadImageFile.h"

#include <array>
#include <cstdio>
#include <memory>

#include <sys/types.h>

namespace tolvane {

namespace {

constexpr std::size_t kWordSize = 4;
// The tail read on every scan: the count word of a program image, then the tag.
constexpr std::size_t kTailSize = 2 * kWordSize;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::uint32_t WordAt(const std::uint8_t* data)
{
    return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
           static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

bool ReadAt(std::FILE* file, off_t offset, std::uint8_t* into, std::size_t length)
{
    return fseeko(file, offset, SEEK_SET) == 0 && std::fread(into, 1, length, file) == length;
}

// A read that broke off has overwritten part of the buffer: the slot no longer
// holds any image it knew, and the next scan reads the file again.
void ForgetBufferContents(ImageSlot& slot)
{
    slot.ImageTag = 0;
    slot.loadedSize = 0;
    slot.verdictKnown = false;
    slot.holdsValidImage = false;
}

} // namespace

LoadedFile LoadImageFile(const std::string& path, ImageKind kind, ImageSlot& slot)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0) {
        return {};
    }
    const off_t end = ftello(file.get());
    if (end < 0) {
        return {};
    }
    // Every trailer is at least the last eight bytes, so shorter files never qualify.
    if (slot.buffer == nullptr || static_cast<std::uint64_t>(end) > slot.capacity ||
        static_cast<std::uint64_t>(end) < kTailSize) {
        return {LoadResult::Refused, 0};
    }
    const auto size = static_cast<std::uint32_t>(end);

    std::array<std::uint8_t, kTailSize> tail{};
    if (!ReadAt(file.get(), static_cast<off_t>(size - kTailSize), tail.data(), kTailSize)) {
        return {};
    }
    const std::uint32_t storedCount = WordAt(tail.data());  // only meaningful for a program image
    const std::uint32_t tag = WordAt(tail.data() + kWordSize);
    if (size < ImageTrailerSize(kind, storedCount)) {
        return {LoadResult::Refused, 0};
    }

    if (tag == slot.ImageTag && slot.loadedSize != 0) {
        return {LoadResult::Unchanged, size};
    }
    if (!ReadAt(file.get(), 0, slot.buffer, size)) {
        ForgetBufferContents(slot);
        return {};
    }
    slot.ImageTag = tag;
    slot.loadedSize = size;
    slot.verdictKnown = false;
    slot.holdsValidImage = false;
    return {LoadResult::Read, size};
}

} // namespace tolvane
