#pragma once
// Texts shown in the technician's language. The texts as the sources write
// them are the message ids of the catalogue `tolvane` (po/), so the C locale
// shows them exactly as they stand. A text is translated where it is shown:
// the window when it draws it, the command line when it prints it; data, JSON
// and the service records keep the text as written. A literal that is kept as
// data and translated later is marked with N_() so the catalogue's extraction
// finds it. A text with values is one whole sentence with numbered places
// ({1}, {2}, ...) filled in after it was translated, so a translation may put
// the values in any order.
//
// Pure; any thread.

#include <initializer_list>
#include <string>
#include <string_view>

// Marks a literal for the catalogue without translating it here (the window
// toolkit's headers define the same mark).
#ifndef N_
#define N_(text) text
#endif

namespace tolvane {

// The one text domain of both programs: po/tolvane.pot, <lang>/LC_MESSAGES/tolvane.mo.
inline constexpr const char* kTextDomain = "tolvane";

// The translation of a marked literal, for a unit below the roofs that builds
// a sentence a roof prints: the roof passes its own, the data keep the
// identity (Untranslated).
using TextTranslation = const char* (*)(const char*);
inline const char* Untranslated(const char* text) { return text; }

// The sentence with {1} .. {9} replaced by the values in order. A place
// without a value, and any other brace, stays as written; the values are
// copied as they are (never read as places).
std::string FillIn(std::string_view sentence, std::initializer_list<std::string_view> values);

// A status text that counts with dots ("Nicht verbunden....."): the text the
// catalogue holds and the dots after it. No dots: the whole text and nothing.
struct DottedText {
    std::string_view text;
    std::string_view dots;
};
DottedText SplitTrailingDots(std::string_view shown);

} // namespace tolvane
