#include "service/MessageCatalogues.h"

#include <libintl.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "service/ProgramFolder.h"
#include "common/Translatable.h"
#include "service/CheckedCatalogues.h"
#include "servicelog/ReportTemplate.h"

namespace tolvane {

namespace {

constexpr const char* kBesideFolder = "locale";
constexpr const char* kInstalledFolder = "../share/locale";
constexpr const char* kCatalogueCodeset = "UTF-8";
constexpr char kLanguageSeparator = ':';
constexpr std::string_view kCodesetOrModifier = ".@";
constexpr const char* kLanguageVariable = "LANGUAGE";
// A file, so no catalogue can lie below it: the texts as written.
constexpr const char* kNoCatalogues = "/dev/null";

bool IsFolder(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// "de_DE.UTF-8@euro" -> "de_DE".
std::string WithoutCodeset(std::string_view name)
{
    return std::string(name.substr(0, name.find_first_of(kCodesetOrModifier)));
}

// The C library gives no translation in these, whatever LANGUAGE says.
bool IsPlainLocale(std::string_view name) { return name.empty() || name == "C" || name == "POSIX"; }

// A locale that names no language of its own ("C.UTF-8").
bool NamesNoLanguage(std::string_view name) { return IsPlainLocale(WithoutCodeset(name)); }

} // namespace

std::string CatalogueFolder(std::string_view programFolder, const char* folderVariable)
{
    if (folderVariable != nullptr && *folderVariable != '\0') {
        return folderVariable;
    }
    const std::filesystem::path folder(programFolder);
    if (!programFolder.empty() && !IsSystemProgramFolder(programFolder) && IsFolder(folder / kBesideFolder)) {
        return (folder / kBesideFolder).string();
    }
    return (folder / kInstalledFolder).lexically_normal().string();
}

std::vector<std::string> MessageLanguages(std::string_view messagesLocale, const char* languageList)
{
    std::vector<std::string> languages;
    if (IsPlainLocale(messagesLocale)) {
        return languages;
    }
    const auto add = [&languages](std::string_view name) {
        std::string language = WithoutCodeset(name);
        if (!language.empty() && !NamesNoLanguage(language) &&
            std::find(languages.begin(), languages.end(), language) == languages.end()) {
            languages.push_back(std::move(language));
        }
    };
    if (languageList != nullptr) {
        std::string_view list(languageList);
        while (!list.empty()) {
            const std::size_t end = list.find(kLanguageSeparator);
            add(list.substr(0, end));
            list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
        }
    }
    add(messagesLocale);
    return languages;
}

std::vector<std::string> AskedLocaleNames(std::string_view messagesLocale, const char* languageList)
{
    std::vector<std::string> names;
    if (IsPlainLocale(messagesLocale)) {
        return names;
    }
    std::string_view list(languageList != nullptr ? languageList : "");
    while (!list.empty()) {
        const std::size_t end = list.find(kLanguageSeparator);
        if (end != 0) {
            names.emplace_back(list.substr(0, end));
        }
        list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    }
    names.emplace_back(messagesLocale);
    return names;
}

CatalogueUse UseMessageCatalogues()
{
    // A locale the system does not have leaves the C locale, as in any
    // program that uses gettext.
    const char* messagesLocale = setlocale(LC_MESSAGES, "");
    CatalogueUse use;
    use.folder = CatalogueFolder(OwnProgramFolder(), std::getenv(kCatalogueFolderVariable));
    use.skipped = FirstBadCatalogue(
        use.folder, AskedLocaleNames(messagesLocale != nullptr ? messagesLocale : "", std::getenv(kLanguageVariable)),
        kTextDomain);
    bindtextdomain(kTextDomain, use.skipped.empty() ? use.folder.c_str() : kNoCatalogues);
    bind_textdomain_codeset(kTextDomain, kCatalogueCodeset);
    textdomain(kTextDomain);
    // Loaded now, just after the check, not at the first text some time later.
    [[maybe_unused]] const char* header = dgettext(kTextDomain, "");
    return use;
}

const char* Tr(const char* text) { return dgettext(kTextDomain, text); }

const char* TrPlural(const char* singular, const char* plural, unsigned long count)
{
    return dngettext(kTextDomain, singular, plural, count);
}

std::string TranslatedSystemReason(const std::string& reason)
{
    constexpr const char* kSystemDomain = "libc";
    // As UTF-8 whatever the locale's character set: the command line leaves
    // it at C, where the catalogue's umlauts would come out as '?'.
    [[maybe_unused]] static const bool utf8 = bind_textdomain_codeset(kSystemDomain, kCatalogueCodeset) != nullptr;
    return reason.empty() ? reason : std::string(dgettext(kSystemDomain, reason.c_str()));
}

std::string Translated(const std::string& text)
{
    if (text.empty()) {
        return text;
    }
    const char* whole = Tr(text.c_str());
    if (whole != text.c_str()) {  // gettext hands back its argument when it has no translation
        return whole;
    }
    const DottedText dotted = SplitTrailingDots(text);
    if (dotted.dots.empty() || dotted.text.empty()) {
        return text;
    }
    return Tr(std::string(dotted.text).c_str()) + std::string(dotted.dots);
}

} // namespace tolvane
