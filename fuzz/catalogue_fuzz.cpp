// The message catalogue check over arbitrary bytes: never a read outside the
// file (the bytes sit in a buffer of exactly their size), and a catalogue it
// passes has every string the C library's loader would read inside the file.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "common/CatalogueCheck.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::uint32_t Word(const std::uint8_t* data, std::size_t at, bool swapped)
{
    std::uint32_t word = 0;
    std::memcpy(&word, data + at, sizeof(word));
    return swapped ? __builtin_bswap32(word) : word;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<std::uint8_t[]> file(new std::uint8_t[size == 0 ? 1 : size]);
    std::copy_n(data, size, file.get());
    if (!tolvane::CatalogueProblem(std::span<const std::uint8_t>(file.get(), size)).empty()) {
        return 0;
    }
    // Sound: walk both tables as the loader does.
    const bool swapped = Word(file.get(), 0, false) != 0x950412de;
    const std::uint32_t count = Word(file.get(), 8, swapped);
    for (const std::size_t tableAt : {std::size_t{12}, std::size_t{16}}) {
        const std::uint32_t table = Word(file.get(), tableAt, swapped);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t length = Word(file.get(), table + 8 * i, swapped);
            const std::uint32_t offset = Word(file.get(), table + 8 * i + 4, swapped);
            Require(std::size_t{offset} + length < size && file[offset + length] == 0);
        }
    }
    return 0;
}
