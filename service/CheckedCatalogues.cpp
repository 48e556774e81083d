#include "service/CheckedCatalogues.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "common/CatalogueCheck.h"
#include "common/EscapedText.h"
#include "common/FileDescriptor.h"
#include "common/SystemReason.h"

namespace tolvane {

namespace {

constexpr const char* kMessagesFolder = "LC_MESSAGES";
constexpr const char* kCatalogueExtension = ".mo";
constexpr const char* kIsoPrefix = "iso";  // the C library's normalised codeset of one made of digits

// The C library's normalised codeset: letters in lower case and digits only,
// "iso" before one of digits alone ("UTF-8" -> "utf8", "8859-1" -> "iso88591").
std::string NormalisedCodeset(std::string_view codeset)
{
    std::string normalised;
    bool onlyDigits = true;
    for (const char c : codeset) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            onlyDigits = onlyDigits && std::isdigit(static_cast<unsigned char>(c)) != 0;
            normalised += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return onlyDigits && !normalised.empty() ? kIsoPrefix + normalised : normalised;
}

bool LeavesTheFolder(std::string_view name)
{
    return name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos;
}

} // namespace

CatalogueFile ReadCatalogueFile(const std::filesystem::path& path)
{
    CatalogueFile catalogue;
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsOpen()) {
        catalogue.present = errno != ENOENT && errno != ENOTDIR;
        if (catalogue.present) {
            catalogue.problem = errno == ELOOP ? "a symbolic link" : SystemReason(errno);
        }
        return catalogue;
    }
    catalogue.present = true;
    struct stat status {};
    if (fstat(fd.Get(), &status) != 0) {
        catalogue.problem = SystemReason(errno);
        return catalogue;
    }
    if (!S_ISREG(status.st_mode)) {
        catalogue.problem = "not a regular file";
        return catalogue;
    }
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > kMaxCatalogueBytes) {
        catalogue.problem = "larger than " + std::to_string(kMaxCatalogueBytes) + " bytes";
        return catalogue;
    }
    // One byte more than the size said: a file that grew meanwhile is seen.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            catalogue.problem = SystemReason(errno);
            return catalogue;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    catalogue.problem = CatalogueProblem(bytes);
    if (catalogue.problem.empty()) {
        catalogue.bytes = std::move(bytes);
    }
    return catalogue;
}

std::filesystem::path CataloguePath(const std::filesystem::path& folder, std::string_view name,
                                    std::string_view domain)
{
    return folder / std::string(name) / kMessagesFolder / (std::string(domain) + kCatalogueExtension);
}

std::vector<std::string> LocaleNameVariants(std::string_view name)
{
    std::vector<std::string> variants;
    if (LeavesTheFolder(name)) {
        return variants;
    }
    std::string_view rest = name;
    std::string_view modifier;
    if (const std::size_t at = rest.find('@'); at != std::string_view::npos) {
        modifier = rest.substr(at);
        rest = rest.substr(0, at);
    }
    std::string_view codeset;
    if (const std::size_t dot = rest.find('.'); dot != std::string_view::npos) {
        codeset = rest.substr(dot + 1);
        rest = rest.substr(0, dot);
    }
    std::string_view territory;
    if (const std::size_t underscore = rest.find('_'); underscore != std::string_view::npos) {
        territory = rest.substr(underscore);
        rest = rest.substr(0, underscore);
    }
    const std::string language(rest);
    std::vector<std::string> codesets = {""};
    if (!codeset.empty()) {
        codesets.push_back("." + std::string(codeset));
        codesets.push_back("." + NormalisedCodeset(codeset));
    }
    for (const std::string_view withModifier : {modifier, std::string_view{}}) {
        for (const std::string_view withTerritory : {territory, std::string_view{}}) {
            for (const std::string& withCodeset : codesets) {
                std::string variant = language + std::string(withTerritory) + withCodeset + std::string(withModifier);
                if (!language.empty() &&
                    std::find(variants.begin(), variants.end(), variant) == variants.end()) {
                    variants.push_back(std::move(variant));
                }
            }
        }
    }
    return variants;
}

std::string FirstBadCatalogue(const std::filesystem::path& folder, const std::vector<std::string>& names,
                              std::string_view domain)
{
    for (const std::string& name : names) {
        for (const std::string& variant : LocaleNameVariants(name)) {
            const std::filesystem::path path = CataloguePath(folder, variant, domain);
            const CatalogueFile catalogue = ReadCatalogueFile(path);
            if (!catalogue.problem.empty()) {
                return "the message catalogue " + QuotedEscapedText(path.string()) + " is skipped: " + catalogue.problem;
            }
        }
    }
    return {};
}

} // namespace tolvane
