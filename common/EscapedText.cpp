#include "common/EscapedText.h"

#include <cstdio>

namespace tolvane {

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstNonAscii = 0x80;
constexpr unsigned char kC1Lead = 0xC2;  // U+0080 to U+00BF start with it
constexpr unsigned char kPastC1Trail = 0xA0;
constexpr std::size_t kByteEscapeSize = 5;  // "\xNN" and its terminator

void AppendByteEscape(std::string& out, unsigned char byte)
{
    char escaped[kByteEscapeSize];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(byte));
    out += escaped;
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < kFirstNonAscii) {
        return 1;
    }
    std::size_t length = 0;
    // These bounds apply to the second byte alone, where some leads allow less than 80 to BF;
    // later bytes always have the full range.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            // Below 90 the sequence would encode a value under U+10000, which fits in three bytes.
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;  // nothing past U+10FFFF
        }
    } else {
        // 80 to BF are trail bytes, C0 and C1 could only start overlong forms, and F5 upwards
        // would pass U+10FFFF.
        return 0;
    }
    // Must come before the trail bytes are read: a sequence cut off by the end of the text counts
    // as invalid.
    if (i + length > s.size()) {
        return 0;
    }
    if (byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool IsControlSequence(std::string_view text, std::size_t at, std::size_t length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1) {
        return lead < kFirstPrintable || lead == kDelete;
    }
    // C2 80 to C2 9F are the C1 controls; C2 A0, the no-break space, is the first that passes.
    return length == 2 && lead == kC1Lead && static_cast<unsigned char>(text[at + 1]) < kPastC1Trail;
}

std::string EscapedText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        const auto byte = static_cast<unsigned char>(text[i]);
        if (length == 0) {
            AppendByteEscape(out, byte);
            // Steps over one byte only, so what follows is judged afresh: E2 82 41 becomes
            // \xe2\x82A.
            ++i;
            continue;
        }
        if (IsControlSequence(text, i, length)) {
            switch (byte) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // A two-byte control has both bytes escaped: U+0085 becomes \xc2\x85.
                for (std::size_t k = 0; k < length; ++k) {
                    AppendByteEscape(out, static_cast<unsigned char>(text[i + k]));
                }
            }
        } else if (byte == '\\') {
            out += "\\\\";
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

// Appended piece by piece: GCC 12 at -O3 misreads `"'" + std::string` as an
// overlapping copy (-Wrestrict).
std::string QuotedEscapedText(std::string_view text)
{
    std::string quoted = "'";
    quoted += EscapedText(text);
    quoted += '\'';
    return quoted;
}

} // namespace tolvane
