/*
 * Parses a JSON text by recursive descent into a tree of JsonValue, and looks up members in that
 * tree. One cursor runs forward over the text and is never set back; the first character of a
 * value picks the method that reads it, and objects and arrays call back for the values they hold.
 * A method that returns false may leave its output half filled, but the failure passes straight up
 * and the whole tree is dropped. Strings come out decoded, with escaped raw bytes put back as they
 * were.
 */
#include "common/JsonReader.h"

#include <limits>

namespace tolvane {

namespace {

constexpr std::uint32_t kFirstHighSurrogate = 0xD800;
constexpr std::uint32_t kFirstLowSurrogate = 0xDC00;
constexpr std::uint32_t kPastLowSurrogate = 0xE000;
// \udc80 to \udcff: a byte that is not UTF-8, as the writer escapes it;
// other low surrogates alone are refused.
constexpr std::uint32_t kFirstEscapedByte = 0xDC80;
constexpr std::uint32_t kPastEscapedByte = 0xDD00;
constexpr std::uint32_t kFirstSupplementary = 0x10000;
constexpr int kHexDigitsPerEscape = 4;

// The lead byte carries the top bits, each trailing byte six more: U+20AC becomes E2 82 AC. The
// code must not be a surrogate nor exceed U+10FFFF, which UnicodeEscape sees to.
void AppendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < kFirstSupplementary) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Holds only a view, so the text must outlive the parser. at_ moves only over characters already
// known to exist and so never passes the end of the text.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document()
    {
        JsonValue value;
        if (!Value(value, 0)) {
            return std::nullopt;
        }
        // Only white space may follow the value: "1 2" is refused here.
        SkipSpace();
        if (at_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    bool Value(JsonValue& value, std::size_t depth)
    {
        SkipSpace();
        if (at_ >= text_.size()) {
            return false;
        }
        switch (text_[at_]) {
        // The outermost container meets depth 0, so 32 nested levels pass and the 33rd is refused.
        // This bounds the recursion, whatever the text holds.
        case '{': return depth < kMaxJsonDepth && Object(value, depth + 1);
        case '[': return depth < kMaxJsonDepth && Array(value, depth + 1);
        case '"': value.type = JsonValue::Type::String; return String(value.string);
        case 't': value.type = JsonValue::Type::Bool; value.boolean = true; return Word("true");
        case 'f': value.type = JsonValue::Type::Bool; return Word("false");
        case 'n': value.type = JsonValue::Type::Null; return Word("null");
        // Everything else is tried as a number; a stray character fails there for want of digits.
        default: value.type = JsonValue::Type::Int; return Integer(value.integer);
        }
    }

    bool Object(JsonValue& value, std::size_t depth)
    {
        value.type = JsonValue::Type::Object;
        ++at_;
        SkipSpace();
        if (Take('}')) {
            return true;
        }
        // A comma commits to another member, so the trailing one in {"a":1,} fails at the quote
        // check.
        do {
            SkipSpace();
            JsonMember member;
            // String skips its first character without looking at it, so the quote must be checked
            // before the call.
            if (at_ >= text_.size() || text_[at_] != '"' || !String(member.name)) {
                return false;
            }
            SkipSpace();
            if (!Take(':') || !Value(member.value, depth)) {
                return false;
            }
            value.members.push_back(std::move(member));
            SkipSpace();
        } while (Take(','));
        return Take('}');
    }

    bool Array(JsonValue& value, std::size_t depth)
    {
        value.type = JsonValue::Type::Array;
        ++at_;
        SkipSpace();
        if (Take(']')) {
            return true;
        }
        // After a comma a value must follow: in [1,] the bracket goes to Integer, which refuses
        // it.
        do {
            JsonValue item;
            if (!Value(item, depth)) {
                return false;
            }
            value.items.push_back(std::move(item));
            SkipSpace();
        } while (Take(','));
        return Take(']');
    }

    bool Hex4(std::uint32_t& code)
    {
        // at_ is at most the size, so the difference cannot wrap.
        if (text_.size() - at_ < kHexDigitsPerEscape) {
            return false;
        }
        code = 0;
        for (int i = 0; i < kHexDigitsPerEscape; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return false;
            }
            code = code << 4 | static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // After "\u": one code point, a surrogate pair joined.
    bool UnicodeEscape(std::string& out)
    {
        std::uint32_t code = 0;
        if (!Hex4(code)) {
            return false;
        }
        if (code >= kFirstEscapedByte && code < kPastEscapedByte) {
            out += static_cast<char>(code - kFirstLowSurrogate);  // a byte that is not UTF-8
            return true;
        }
        if (code >= kFirstLowSurrogate && code < kPastLowSurrogate) {
            return false;
        }
        if (code >= kFirstHighSurrogate && code < kFirstLowSurrogate) {
            std::uint32_t low = 0;
            if (!Take('\\') || !Take('u') || !Hex4(low) || low < kFirstLowSurrogate || low >= kPastLowSurrogate) {
                return false;
            }
            code = kFirstSupplementary + ((code - kFirstHighSurrogate) << 10) + (low - kFirstLowSurrogate);
        }
        AppendUtf8(out, code);
        return true;
    }

    bool String(std::string& out)
    {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            // Without the cast, bytes from 0x80 up would be negative where char is signed and be
            // refused as control characters. Such bytes are copied unchanged, with no check that
            // they form UTF-8.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return false;
            }
            switch (text_[at_++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                if (!UnicodeEscape(out)) {
                    return false;
                }
                break;
            default: return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    bool Integer(std::int64_t& value)
    {
        const bool negative = Take('-');
        const std::size_t first = at_;
        // Magnitudes are gathered as negative numbers, which reach the int64 minimum.
        std::int64_t magnitude = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            const int digit = text_[at_++] - '0';
            // Asks before the step whether magnitude * 10 - digit would fall below the minimum.
            // The division cuts toward zero: at -922337203685477580 a further 8 gives exactly the
            // minimum, while a 9 is refused.
            if (magnitude < (std::numeric_limits<std::int64_t>::min() + digit) / 10) {
                return false;
            }
            magnitude = magnitude * 10 - digit;
        }
        const std::size_t digits = at_ - first;
        // Refuses a lone minus and leading zeros such as 007; 0 and -0 both give 0.
        if (digits == 0 || (digits > 1 && text_[first] == '0')) {
            return false;
        }
        // The minimum has no positive counterpart, so negating it would overflow.
        if (!negative && magnitude == std::numeric_limits<std::int64_t>::min()) {
            return false;
        }
        value = negative ? magnitude : -magnitude;
        // A fraction or an exponent: no integer.
        return at_ >= text_.size() || (text_[at_] != '.' && text_[at_] != 'e' && text_[at_] != 'E');
    }

    bool Word(std::string_view word)
    {
        // Compares a prefix only: in "truex" the x is left over and fails in the caller.
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    bool Take(char c)
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void SkipSpace()
    {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

// Of several members with the same name the first one is found. The pointer leads into this
// value's own members and is good only while they stay unchanged.
const JsonValue* JsonValue::Find(std::string_view name) const
{
    for (const auto& [key, value] : members) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<JsonValue> ParseJson(std::string_view text) { return Parser(text).Document(); }

} // namespace tolvane
