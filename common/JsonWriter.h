#pragma once
// A small JSON text writer: objects, arrays, strings, integers, booleans and null,
// with the commas put in for the caller. Strings are escaped as JSON demands,
// control characters (C0, DEL, C1) as \u escapes, and a byte that is not
// valid UTF-8 as \udcNN (U+DC00 + the byte, see common/EscapedText.h), so the
// text always parses and the bytes can be had back.
// Pure; one writer per thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// s as a JSON string literal, quotes included.
std::string JsonString(std::string_view s);

// Every JSON document the programs print or keep opens with this member, so
// a reader can tell the layout it has; a layout that changes what a member
// means gets the next number. The schemas are in docs/schema/.
inline constexpr const char* kFormatVersionKey = "format_version";
inline constexpr std::int64_t kJsonFormatVersion = 1;

class JsonWriter {
public:
    // An object that opens with "format_version": kJsonFormatVersion.
    JsonWriter& BeginDocument();
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // Inside an object: the name of the next value.
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view value);
    JsonWriter& Int(std::int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // The value, or null when there is none.
    template <typename Number>
    JsonWriter& IntOrNull(const std::optional<Number>& value)
    {
        return value ? Int(*value) : Null();
    }

    const std::string& Text() const { return text_; }

private:
    void BeforeValue();

    std::string text_;
    // Per open object or array: whether a member has been written yet.
    std::vector<bool> hasMember_;
    bool afterKey_ = false;
};

} // namespace tolvane
