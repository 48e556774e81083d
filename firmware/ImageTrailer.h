#pragma once
// The three image file formats: a payload followed by a trailer with the
// version word(s) and a 32-bit checksum (FrameChecksum of every byte before the
// last four). Pure functions on bytes; never read outside [data, data + size).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolvane {

enum class ImageKind { Bootloader, Program, FlashModule };

struct ImageTrailer {
    std::uint32_t payloadLength = 0;
    // Bootloader and flash module: one word. Program: module 0 first, at most
    // the 16 modules that a version set holds.
    std::vector<std::uint32_t> versions;
};

// The trailer of an image of this kind, or nullopt when the file is too short
// to hold one. Does not look at the checksum.
std::optional<ImageTrailer> DecodeImageTrailer(ImageKind kind, const std::uint8_t* data, std::size_t size);

// Bytes of the trailer of an image of this kind. storedCount is the program
// image's count word (ignored for the other kinds; above 100 it counts as 2).
// A file shorter than this holds no trailer.
std::size_t ImageTrailerSize(ImageKind kind, std::uint32_t storedCount);

// True when the last four bytes equal FrameChecksum of the bytes before them.
bool ImageChecksumPasses(const std::uint8_t* data, std::size_t size);

} // namespace tolvane
