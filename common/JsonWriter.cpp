/*
 * Builds JSON text piece by piece in one string. Keys and values first pass BeforeValue, which
 * settles the comma from a stack holding one flag per open object or array; JsonString escapes
 * names and string values alike. The order of calls is not checked: each End must match its Begin,
 * and inside an object each value needs its Key first.
 */
#include "common/JsonWriter.h"

#include "common/EscapedText.h"

#include <cstdio>

namespace tolvane {

namespace {

constexpr unsigned kLowSurrogateBase = 0xDC00;  // + a byte that is not UTF-8
constexpr std::size_t kUnicodeEscapeSize = 7;    // "\uNNNN" and its terminator
constexpr unsigned kTwoByteLeadBits = 0x1F;
constexpr unsigned kTrailBits = 0x3F;
constexpr unsigned kTrailShift = 6;

void AppendUnicodeEscape(std::string& out, unsigned code)
{
    char escaped[kUnicodeEscapeSize];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
    out += escaped;
}

} // namespace

std::string JsonString(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t length = Utf8SequenceLength(s, i);
        if (length == 0) {
            AppendUnicodeEscape(out, kLowSurrogateBase + c);  // read back as the byte itself
            ++i;
            continue;
        }
        // What gets past here is a single byte or a longer control character, so the switch can go
        // by the first byte.
        if (length > 1 && !IsControlSequence(s, i, length)) {
            out.append(s.substr(i, length));
            i += length;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (length == 2) {  // C1: U+0080 to U+009F
                AppendUnicodeEscape(out, (c & kTwoByteLeadBits) << kTrailShift |
                                             (static_cast<unsigned char>(s[i + 1]) & kTrailBits));
            } else if (IsControlSequence(s, i, length)) {
                AppendUnicodeEscape(out, c);
            } else {
                out += static_cast<char>(c);
            }
        }
        i += length;
    }
    out += '"';
    return out;
}

// A value after a key needs no comma, since Key has already settled it for the pair. At the top
// level the stack is empty and nothing is put in.
void JsonWriter::BeforeValue()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMember_.empty()) {
        if (hasMember_.back()) {
            text_ += ',';
        }
        hasMember_.back() = true;
    }
}

// The object is left open: the caller adds its members and ends it.
JsonWriter& JsonWriter::BeginDocument() { return BeginObject().Key(kFormatVersionKey).Int(kJsonFormatVersion); }

JsonWriter& JsonWriter::BeginObject()
{
    // Comes before the push, because the comma belongs to the enclosing level.
    BeforeValue();
    text_ += '{';
    hasMember_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndObject()
{
    text_ += '}';
    hasMember_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray()
{
    BeforeValue();
    text_ += '[';
    hasMember_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndArray()
{
    text_ += ']';
    hasMember_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name)
{
    BeforeValue();
    text_ += JsonString(name);
    text_ += ':';
    // Set last: BeforeValue above would otherwise clear it and leave out the comma between
    // members.
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value)
{
    BeforeValue();
    text_ += JsonString(value);
    return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value)
{
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value)
{
    BeforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null()
{
    BeforeValue();
    text_ += "null";
    return *this;
}

} // namespace tolvane
