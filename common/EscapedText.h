#pragma once
// Text that comes from outside (file names, log paths, process names, the
// tester's texts) as it may be printed: a name must not move the cursor,
// start an escape sequence or forge a line of its own.
//
// In plain text every byte that is a control character (C0, DEL, C1) or not
// part of valid UTF-8 is written \xNN (a line feed, carriage return and tab
// as \n, \r, \t) and a backslash as \\, so the bytes can be read back.
// JSON strings use the same test (common/JsonWriter.h): control characters as
// \u escapes, and a byte that is not UTF-8 as \udcNN, the lone low surrogate
// U+DC00 + the byte (as Python's "surrogateescape" does), which the JSON
// reader turns back into the byte.
//
// Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

// The text with control characters, bytes that are not UTF-8 and backslashes
// escaped; plain printable text comes back unchanged.
std::string EscapedText(std::string_view text);

// The same between single quotes, as a name stands in a sentence.
std::string QuotedEscapedText(std::string_view text);

// Length of the valid UTF-8 sequence at text[at], or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF included). Plain ASCII
// counts as a sequence of one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// Whether the sequence of that length at text[at] is a control character:
// U+0000 to U+001F, U+007F, U+0080 to U+009F.
bool IsControlSequence(std::string_view text, std::size_t at, std::size_t length);

} // namespace tolvane
