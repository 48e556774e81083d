#pragma once
// The window's texts in the technician's language: wxWidgets' translations
// of the text domain `tolvane`, read by a loader of our own from the
// catalogue folder that service/MessageCatalogues.h finds, for the first language
// asked for that has a catalogue. Without one (the C locale, a language
// without a catalogue) every text is shown as written.
//
// UseWindowTranslations, DropWindowTranslations: window thread, before the
// dialog is built and after it is gone. Tr, TrPlural, Shown: window thread
// (the worker never shows a text).

#include <wx/string.h>

#include <string>
#include <vector>

namespace tolvane::wx {

// Installs the translations; returns the language whose catalogue was loaded,
// or nothing.
std::string UseWindowTranslations(const std::string& catalogueFolder, const std::vector<std::string>& languages);

// Back to the texts as written.
void DropWindowTranslations();

// A marked literal (UTF-8) in the window's language, as UTF-8.
std::string Tr(const char* text);
// The sentence for count, singular or one of the plurals as the language has
// them.
std::string TrPlural(const char* singular, const char* plural, unsigned long count);

// Tr as a TextTranslation for the units below the window: the text is kept
// until the same text is asked again (its callers copy it at once).
const char* WindowTranslation(const char* text);

// A text of the panel's data as the window shows it: translated when the
// catalogue has it, else as it stands (TextConversion.h: ToWx).
wxString Shown(const std::string& bytes);

// A message box's text: translated as a whole when the catalogue has it, else
// its first line translated (after "Can't write file " its path as it
// stands) and a second line "path: reason" with the reason translated, from
// the C library's catalogue for a system reason.
wxString ShownMessage(const std::string& bytes);

} // namespace tolvane::wx
