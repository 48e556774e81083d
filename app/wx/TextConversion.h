#pragma once
// Texts between the core (byte strings, UTF-8 where they are text) and the
// window toolkit. Bytes that are not UTF-8 (a path from elsewhere) are shown as
// Latin-1 rather than dropped, and a control's text is taken back in the
// encoding it was shown in, so such bytes survive any number of trips through
// a control. Any thread.

#include <wx/string.h>

#include <string>

namespace tolvane::wx {

inline bool IsUtf8(const std::string& bytes)
{
    return bytes.empty() || !wxString::FromUTF8(bytes.data(), bytes.size()).empty();
}

inline wxString ToWx(const std::string& bytes)
{
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty()) {
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    }
    return text;
}

inline wxString ToWx(const char* bytes) { return ToWx(std::string(bytes)); }

inline std::string FromWx(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

// The bytes of what a control shows now, given the bytes it was last filled
// with. Text shown as Latin-1 is taken back as Latin-1: untouched it gives the
// very same bytes, and what the technician typed into it matches the rest of
// the name. A character beyond Latin-1 makes the whole text UTF-8.
inline std::string FromWxAsShown(const std::string& shownBytes, const wxString& now)
{
    if (IsUtf8(shownBytes)) {
        return FromWx(now);
    }
    std::string latin1;
    latin1.reserve(now.length());
    constexpr wxUniChar::value_type kLastLatin1 = 0xFF;
    for (const wxUniChar c : now) {
        if (c.GetValue() > kLastLatin1) {
            return FromWx(now);
        }
        latin1.push_back(static_cast<char>(c.GetValue()));
    }
    return latin1;
}

} // namespace tolvane::wx
