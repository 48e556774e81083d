#pragma once
// A small JSON reader for the records this program writes itself: objects,
// arrays, strings (escapes and \u sequences, surrogate pairs joined, \udc80 to
// \udcff back to the byte that the writer escaped so), integers,
// booleans and null. Numbers with a fraction or exponent, or outside 64 bits,
// are refused, as is nesting deeper than kMaxJsonDepth: the text comes from a
// file anyone may have edited. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

inline constexpr std::size_t kMaxJsonDepth = 32;

struct JsonMember;

struct JsonValue {
    enum class Type { Null, Bool, Int, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::string string;
    std::vector<JsonValue> items;                             // Array
    std::vector<JsonMember> members;  // Object, in text order

    // The member of this name; nothing when this is no object or has none.
    const JsonValue* Find(std::string_view name) const;
    bool IsNull() const { return type == Type::Null; }
};

// A named member of an object. Its own type rather than a std::pair, which
// may not be instantiated while JsonValue is still incomplete.
struct JsonMember {
    std::string name;
    JsonValue value;
};

// The one value that the whole text holds (surrounding white space allowed);
// nothing when the text is not such a value.
std::optional<JsonValue> ParseJson(std::string_view text);

} // namespace tolvane
