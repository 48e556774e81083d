// Image files through LoadImageFile, then the trailer and checksum of what it
// read: a file of any size against a slot of a capacity just around it, and a
// slot that already holds an image of some tag. The slot's buffer has exactly
// its capacity, so a write past it is seen.
//
// Input: kind, capacity offset, slot state, then the file's bytes.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/ImageSlot.h"
#include "common/LittleEndian.h"
#include "common/RunContext.h"
#include "firmware/ImageTrailer.h"
#include "firmware/LoadImageFile.h"
#include "fuzz/support/FuzzInput.h"

namespace {

constexpr int kCapacitySpread = 4;  // capacity runs from file size - 4 to file size + 3

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// One in-memory file for the whole run, reached by path like any image file.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("image", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {}
    const std::string& Write(std::span<const std::uint8_t> bytes)
    {
        Require(fd_ >= 0 && ftruncate(fd_, 0) == 0);
        Require(bytes.empty() || pwrite(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file;
    tolvane::fuzz::FuzzInput input(data, size);
    const auto kind = static_cast<tolvane::ImageKind>(input.Byte() % 3);
    const int capacityOffset = static_cast<int>(input.Byte() % (2 * kCapacitySpread)) - kCapacitySpread;
    const std::uint8_t slotState = input.Byte();
    const std::span<const std::uint8_t> bytes = input.Rest();

    const long capacity = std::max(0L, static_cast<long>(bytes.size()) + capacityOffset);
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[static_cast<std::size_t>(capacity) + (capacity == 0)]);
    tolvane::ImageSlot slot;
    slot.buffer = buffer.get();
    slot.capacity = static_cast<std::uint32_t>(capacity);
    if (slotState & 1) {
        // A slot that holds an earlier image, with the file's tag or another.
        slot.loadedSize = 1;
        slot.ImageTag = bytes.size() >= tolvane::kWordBytes && (slotState & 2)
                            ? tolvane::LittleEndianWord(bytes, bytes.size() - tolvane::kWordBytes)
                            : 0xA5A5A5A5u;
    }
    const tolvane::ImageSlot before = slot;

    const tolvane::LoadedFile loaded = tolvane::LoadImageFile(file.Write(bytes), kind, slot, tolvane::kFileSettleTime);
    switch (loaded.result) {
    case tolvane::LoadResult::Read: {
        Require(bytes.size() <= slot.capacity && loaded.size == bytes.size() && slot.loadedSize == loaded.size);
        Require(std::equal(bytes.begin(), bytes.end(), slot.buffer));
        Require(slot.ImageTag == tolvane::LittleEndianWord(bytes, bytes.size() - tolvane::kWordBytes));
        const auto trailer = tolvane::DecodeImageTrailer(kind, slot.buffer, slot.loadedSize);
        Require(trailer.has_value());
        Require(tolvane::ImageChecksumPasses(slot.buffer, slot.loadedSize) ==
                tolvane::ImageChecksumPasses(bytes.data(), bytes.size()));
        break;
    }
    case tolvane::LoadResult::Unchanged:
        Require(slot.ImageTag == before.ImageTag && slot.loadedSize == before.loadedSize);
        break;
    case tolvane::LoadResult::TooLarge:
        Require(slot.ImageTag == before.ImageTag && slot.loadedSize == before.loadedSize);
        Require(bytes.size() > slot.capacity);
        break;
    case tolvane::LoadResult::TooShort:
        Require(slot.ImageTag == before.ImageTag && slot.loadedSize == before.loadedSize);
        Require(!tolvane::DecodeImageTrailer(kind, bytes.data(), bytes.size()).has_value());
        break;
    case tolvane::LoadResult::Unreadable:
        break;
    }
    return 0;
}
