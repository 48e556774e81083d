/*
 * Looks up which versions a transferred payload stands for by comparing it with the image files in
 * a folder. Cheap tests come first: file type and extension, then the checksum over the whole
 * file, then the trailer and the payload bytes. A file that fails one is passed over and the
 * search goes on.
 */
#include "tester/FirmwareCatalog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "firmware/ImageTrailer.h"

namespace tolvane::tester {

namespace {

// The position is the flash module number: module 0 takes .fls, module 12 takes .frd.
const std::array<const char*, kFlashModuleSlots> kFlashExtensions = {
    ".fls", ".bmw", ".bds", ".fia", ".blr", ".mux", ".opl", ".mrs", ".bmr", ".umr", ".ren", ".prs", ".frd",
};

std::string LowerExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // Taking each character as unsigned char matters, since std::tolower is undefined for negative
    // values other than EOF. ".FIR" becomes ".fir".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool HasExtension(Target target, unsigned flashModule, const std::string& extension)
{
    switch (target) {
    case Target::Bootloader:
        return extension == ".boo" || extension == ".bos";
    case Target::Program:
        return extension == ".fir" || extension == ".nos";
    case Target::Flash:
        // The range test comes first, so a module number past the table matches no file instead of
        // reading beyond it.
        return flashModule < kFlashExtensions.size() && extension == kFlashExtensions[flashModule];
    }
    return false;
}

ImageKind KindOf(Target target)
{
    switch (target) {
    case Target::Bootloader:
        return ImageKind::Bootloader;
    case Target::Program:
        return ImageKind::Program;
    case Target::Flash:
        break;
    }
    return ImageKind::FlashModule;
}

} // namespace

std::optional<std::vector<std::uint32_t>> CatalogVersions(const std::string& folder, Target target,
                                                          unsigned flashModule,
                                                          const std::vector<std::uint8_t>& payload)
{
    std::error_code error;
    // With the error code, a missing or unreadable folder ends in nullopt here and not in an
    // exception.
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return std::nullopt;
    }
    for (const auto& entry : entries) {
        if (!entry.is_regular_file(error) || !HasExtension(target, flashModule, LowerExtension(entry.path()))) {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!ImageChecksumPasses(bytes.data(), bytes.size())) {
            continue;
        }
        const auto trailer = DecodeImageTrailer(KindOf(target), bytes.data(), bytes.size());
        // Comparing lengths first rules out a file whose payload merely begins with these bytes.
        // If several files match, the first in directory order wins, and that order is
        // unspecified.
        if (trailer && trailer->payloadLength == payload.size() &&
            std::equal(payload.begin(), payload.end(), bytes.begin())) {
            return trailer->versions;
        }
    }
    return std::nullopt;
}

} // namespace tolvane::tester
