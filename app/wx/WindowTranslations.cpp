#include "app/wx/WindowTranslations.h"

#include <wx/arrstr.h>
#include <wx/translation.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "service/MessageCatalogues.h"
#include "app/wx/TextConversion.h"
#include "common/Translatable.h"
#include "service/CheckedCatalogues.h"
#include "servicelog/LogMessages.h"

namespace tolvane::wx {

namespace {

bool IsRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// A language's name from the environment names one folder below the
// catalogue folder, never a path of its own.
bool IsFolderName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Reads <folder>/<lang>/LC_MESSAGES/<domain>.mo and nothing else.
class CatalogueLoader : public wxTranslationsLoader {
public:
    explicit CatalogueLoader(std::string folder) : folder_(std::move(folder)) {}

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override
    {
        const std::string language = FromWx(lang);
        if (!IsFolderName(language)) {
            return nullptr;
        }
        // Read and checked once, then loaded from those bytes: a cut file, a
        // FIFO or a link is skipped (start-up has said so on standard error).
        CatalogueFile file = ReadCatalogueFile(CataloguePath(language, FromWx(domain)));
        if (file.bytes.empty()) {
            return nullptr;
        }
        // The toolkit's buffer owns memory from malloc.
        char* data = static_cast<char*>(std::malloc(file.bytes.size()));
        if (data == nullptr) {
            return nullptr;
        }
        std::memcpy(data, file.bytes.data(), file.bytes.size());
        return wxMsgCatalog::CreateFromData(wxScopedCharTypeBuffer<char>::CreateOwned(data, file.bytes.size()), domain);
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override
    {
        wxArrayString languages;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
            const std::string language = entry.path().filename().string();
            if (IsFolderName(language) && IsRegularFile(CataloguePath(language, FromWx(domain)))) {
                languages.push_back(ToWx(language));
            }
        }
        return languages;
    }

private:
    std::filesystem::path CataloguePath(const std::string& language, const std::string& domain) const
    {
        return tolvane::CataloguePath(folder_, language, domain);
    }

    std::string folder_;
};

} // namespace

std::string UseWindowTranslations(const std::string& catalogueFolder, const std::vector<std::string>& languages)
{
    auto translations = std::make_unique<wxTranslations>();
    translations->SetLoader(new CatalogueLoader(catalogueFolder));
    wxTranslations* used = translations.get();
    wxTranslations::Set(translations.release());
    for (const std::string& language : languages) {
        used->SetLanguage(ToWx(language));
        if (used->AddCatalog(kTextDomain) && used->IsLoaded(kTextDomain)) {
            return language;
        }
    }
    return {};
}

void DropWindowTranslations() { wxTranslations::Set(nullptr); }

std::string Tr(const char* text) { return FromWx(Shown(text)); }

const char* WindowTranslation(const char* text)
{
    static std::map<std::string, std::string> translated;  // window thread only
    std::string& slot = translated[text];
    slot = Tr(text);
    return slot.c_str();
}

// wxGetTranslation would keep a copy of every text it did not find, and the
// panel shows many (versions, serials) that are no catalogue's.
std::string TrPlural(const char* singular, const char* plural, unsigned long count)
{
    const wxTranslations* translations = wxTranslations::Get();
    const wxString* found =
        translations ? translations->GetTranslatedString(ToWx(singular), static_cast<unsigned>(count), kTextDomain)
                     : nullptr;
    return found ? FromWx(*found) : std::string(count == 1 ? singular : plural);
}

namespace {
const wxString* Found(const wxString& text)
{
    const wxTranslations* translations = wxTranslations::Get();
    return translations && !text.empty() ? translations->GetTranslatedString(text, kTextDomain) : nullptr;
}
} // namespace

wxString Shown(const std::string& bytes)
{
    const wxString text = ToWx(bytes);
    if (const wxString* found = Found(text)) {
        return *found;
    }
    const DottedText dotted = SplitTrailingDots(bytes);
    if (const wxString* found = dotted.dots.empty() ? nullptr : Found(ToWx(std::string(dotted.text)))) {
        return *found + ToWx(std::string(dotted.dots));
    }
    return text;
}

wxString ShownMessage(const std::string& bytes)
{
    const wxString whole = Shown(bytes);
    if (whole != ToWx(bytes)) {
        return whole;
    }
    const std::size_t lineEnd = bytes.find('\n');
    const std::string first = bytes.substr(0, lineEnd);
    // A file's path follows this one on its line.
    const std::string_view pathFollows = kCantWriteFileMessage;
    wxString shown = first.starts_with(pathFollows)
                         ? Shown(kCantWriteFileMessage) + ToWx(first.substr(pathFollows.size()))
                         : Shown(first);
    if (lineEnd == std::string::npos) {
        return shown;
    }
    // "path: reason", the reason as the data keep it.
    const std::string next = bytes.substr(lineEnd + 1);
    constexpr std::string_view kReasonMark = ": ";
    const std::size_t mark = next.rfind(kReasonMark);
    if (mark == std::string::npos) {
        return shown + "\n" + ToWx(next);
    }
    const std::string reason = next.substr(mark + kReasonMark.size());
    const std::string system = TranslatedSystemReason(reason);
    return shown + "\n" + ToWx(next.substr(0, mark + kReasonMark.size())) +
           (system != reason ? ToWx(system) : Shown(reason));
}

} // namespace tolvane::wx
