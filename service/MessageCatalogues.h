#pragma once
// Where the catalogues of the technician's language are (common/Translatable.h)
// and which languages the environment asks for; the C library's gettext set
// up on them for the command line and for what the window program prints
// before its window exists. The window's own translations use the same folder
// and languages (app/wx/WindowTranslations.h).
//
// The catalogues are <folder>/<lang>/LC_MESSAGES/tolvane.mo, in the first of:
//   1. $TOLVANE_LOCALEDIR, when set and not empty (a test or a developer
//      points at a build's catalogues);
//   2. locale/ beside the executable, when the executable is not installed in
//      a system folder (/usr, /bin, /sbin) and that folder exists: a build
//      puts its catalogues beside each program;
//   3. ../share/locale from the executable's folder, the installed place
//      (/usr/share/locale for /usr/bin, also for a staged or /usr/local
//      install).
//
// The languages follow the C library's gettext: none when the locale for
// messages is C or POSIX (the texts as written, whatever LANGUAGE says); else
// each entry of LANGUAGE, then the locale's own language (none for C.UTF-8). Only the messages' locale is set:
// numbers, dates and the service files keep the C locale's forms.
//
// UseMessageCatalogues: main thread, once, before any other thread starts.
// Tr, Translated: any thread, after it. The rest is pure.

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

inline constexpr const char* kCatalogueFolderVariable = "TOLVANE_LOCALEDIR";

// The folder of the catalogues for an executable in programFolder (with its
// trailing separator), given the value of TOLVANE_LOCALEDIR (nullptr when it
// is not set). Looks at the file system for rule 2 only.
std::string CatalogueFolder(std::string_view programFolder, const char* folderVariable);

// The languages to look for, best first, as "de_DE" or "de" (the codeset and
// modifier dropped), from the messages' locale as setlocale names it and the
// value of LANGUAGE (nullptr when it is not set).
std::vector<std::string> MessageLanguages(std::string_view messagesLocale, const char* languageList);

// The locale names under which the C library looks for catalogues, as the
// environment gives them: none when the messages' locale is C or POSIX; else
// each entry of LANGUAGE, then the locale's own name.
std::vector<std::string> AskedLocaleNames(std::string_view messagesLocale, const char* languageList);

struct CatalogueUse {
    std::string folder;
    // "the message catalogue ... is skipped: ..." for standard error after
    // the program's prefix, or empty.
    std::string skipped;
};

// Sets the messages' locale from the environment and binds the text domain to
// the catalogue folder of this executable, its texts given out as UTF-8.
// Every catalogue the C library would open there for the languages asked
// for is checked first (service/CheckedCatalogues.h): when one is not sound
// the domain is bound to no catalogue at all and the program speaks the
// texts as written, rather than hand the loader a file that crashes it,
// blocks it or gives empty texts.
CatalogueUse UseMessageCatalogues();

// A marked literal in the technician's language, or the literal itself when no
// catalogue has it (also before UseMessageCatalogues).
const char* Tr(const char* text);
// The sentence for count in the technician's language: singular or plural
// as the language has them.
const char* TrPlural(const char* singular, const char* plural, unsigned long count);
// A system reason as the data keep it (common/SystemReason.h) in the
// technician's language, from the C library's own catalogue; any other text
// as it stands.
std::string TranslatedSystemReason(const std::string& reason);
// A text of the data as it is shown: translated when the catalogue has it
// (a status text's counting dots kept after it), else as it stands.
std::string Translated(const std::string& text);

} // namespace tolvane
