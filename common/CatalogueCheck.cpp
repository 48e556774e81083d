#include "common/CatalogueCheck.h"

#include <optional>

namespace tolvane {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;
constexpr std::size_t kWord = 4;
// Offsets of the header's words.
constexpr std::size_t kRevisionAt = 4;
constexpr std::size_t kCountAt = 8;
constexpr std::size_t kOriginalsAt = 12;
constexpr std::size_t kTranslationsAt = 16;
constexpr std::size_t kHashSizeAt = 20;
constexpr std::size_t kHashAt = 24;
constexpr std::size_t kHeaderBytes = 28;
// Revision 0.1 adds the system-dependent segments and strings.
constexpr std::size_t kSystemSegmentsAt = 28;
constexpr std::size_t kSystemStringsAt = 36;
constexpr std::size_t kLongHeaderBytes = 48;
constexpr std::uint32_t kMajorShift = 16;
constexpr std::uint32_t kMinorMask = 0xffff;
constexpr std::uint32_t kLastMinor = 1;
constexpr std::size_t kEntryBytes = 2 * kWord;  // a table entry: length, then offset

class CatalogueBytes {
public:
    CatalogueBytes(std::span<const std::uint8_t> bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

    std::optional<std::uint32_t> Word(std::size_t at) const
    {
        if (!Inside(at, kWord)) {
            return std::nullopt;
        }
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < kWord; ++i) {
            const std::size_t byte = swapped_ ? i : kWord - 1 - i;  // most significant first
            word = (word << 8) | bytes_[at + byte];
        }
        return word;
    }

    // [at, at + length) lies inside, counted without overflow.
    bool Inside(std::size_t at, std::size_t length) const
    {
        return at <= bytes_.size() && length <= bytes_.size() - at;
    }

    std::uint8_t At(std::size_t at) const { return bytes_[at]; }

private:
    std::span<const std::uint8_t> bytes_;
    bool swapped_;
};

std::string TableProblem(const CatalogueBytes& file, std::uint32_t table, std::uint32_t count, const char* name)
{
    if (!file.Inside(table, std::size_t{count} * kEntryBytes)) {
        return std::string("its table of ") + name + " lies outside the file";
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = table + i * kEntryBytes;
        const std::uint32_t length = *file.Word(entry);
        const std::uint32_t offset = *file.Word(entry + kWord);
        // The loader takes the NUL after each string as its end.
        if (!file.Inside(offset, std::size_t{length} + 1) || file.At(offset + std::size_t{length}) != 0) {
            return std::string("one of its ") + name + " lies outside the file";
        }
    }
    return {};
}

} // namespace

std::string CatalogueProblem(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > kMaxCatalogueBytes) {
        return "larger than " + std::to_string(kMaxCatalogueBytes) + " bytes";
    }
    if (bytes.size() < kHeaderBytes) {
        return "cut short: " + std::to_string(bytes.size()) + " bytes";
    }
    const CatalogueBytes native(bytes, false);
    const std::uint32_t magic = *native.Word(0);
    if (magic != kMagic && magic != kSwappedMagic) {
        return "not a message catalogue";
    }
    const CatalogueBytes file(bytes, magic == kSwappedMagic);
    const std::uint32_t revision = *file.Word(kRevisionAt);
    if (revision >> kMajorShift != 0 || (revision & kMinorMask) > kLastMinor) {
        return "a revision the C library does not read (" + std::to_string(revision) + ")";
    }
    if ((revision & kMinorMask) != 0) {
        if (!file.Inside(0, kLongHeaderBytes)) {
            return "cut short in its header";
        }
        if (*file.Word(kSystemSegmentsAt) != 0 || *file.Word(kSystemStringsAt) != 0) {
            return "system-dependent strings, which no catalogue of this program has";
        }
    }
    const std::uint32_t count = *file.Word(kCountAt);
    if (std::string problem = TableProblem(file, *file.Word(kOriginalsAt), count, "original strings");
        !problem.empty()) {
        return problem;
    }
    if (std::string problem = TableProblem(file, *file.Word(kTranslationsAt), count, "translations");
        !problem.empty()) {
        return problem;
    }
    const std::uint32_t hashSize = *file.Word(kHashSizeAt);
    const std::uint32_t hash = *file.Word(kHashAt);
    if (hashSize != 0) {
        if (!file.Inside(hash, std::size_t{hashSize} * kWord)) {
            return "its hash table lies outside the file";
        }
        for (std::size_t i = 0; i < hashSize; ++i) {
            // 0: an empty slot; else the string's index plus one.
            if (*file.Word(hash + i * kWord) > count) {
                return "its hash table names a string it does not have";
            }
        }
    }
    return {};
}

} // namespace tolvane
