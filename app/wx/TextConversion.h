#pragma once
// Texts between the core (byte strings, UTF-8 where they are text) and the
// window toolkit. Bytes that are not UTF-8 (a path from elsewhere) are shown as
// Latin-1 rather than dropped. Any thread.

#include <wx/string.h>

#include <string>

namespace tolvane::wx {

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

} // namespace tolvane::wx
