#pragma once
// Whether the bytes of a message catalogue (a GNU .mo file) are sound enough
// to hand to the C library's loader, which trusts them: it reads the tables
// and strings at the offsets the header gives without looking whether they
// lie inside the file (a cut file crashed it), and a catalogue with bogus
// offsets gives empty texts. Checked: the magic number (either byte order),
// a revision the loader reads, the header, the two string tables, every
// string with the line end the loader expects after it (a NUL), and the hash
// table with every entry naming a string there is, all inside the file.
// System-dependent strings are refused: no catalogue of ours has them.
//
// Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tolvane {

// Larger than any catalogue of ours by far, small enough to read whole.
inline constexpr std::size_t kMaxCatalogueBytes = std::size_t{4} << 20;

// Why the catalogue must not be used ("cut short: ...", "not a message
// catalogue"), or empty when it is sound.
std::string CatalogueProblem(std::span<const std::uint8_t> bytes);

} // namespace tolvane
