#pragma once
// The message catalogues looked at before anything loads them: each file the
// C library's gettext would open for the languages asked for is opened
// without following a link and without waiting on a FIFO (O_NOFOLLOW,
// O_NONBLOCK), must be a regular file within kMaxCatalogueBytes, and is
// read whole and checked (common/CatalogueCheck.h). The window's
// translations are loaded from the bytes read here, so nothing reads the
// file a second time.
//
// ReadCatalogueFile and FirstBadCatalogue: any thread. The rest is pure.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

struct CatalogueFile {
    bool present = false;             // something is there (a link, a FIFO, a file)
    std::vector<std::uint8_t> bytes;  // the whole file, when it is sound
    std::string problem;              // why it must not be used; empty when sound or absent
};

CatalogueFile ReadCatalogueFile(const std::filesystem::path& path);

// <folder>/<name>/LC_MESSAGES/<domain>.mo
std::filesystem::path CataloguePath(const std::filesystem::path& folder, std::string_view name,
                                    std::string_view domain);

// The names under which the C library looks for one locale name's catalogue,
// "de_DE.UTF-8@euro" giving each of the language with or without the
// territory, the codeset as written or normalised ("utf8"), the modifier.
// Names that could leave the folder ("..", "a/b") give none.
std::vector<std::string> LocaleNameVariants(std::string_view name);

// "the message catalogue <path> is skipped: <why>" for the first of the
// catalogues of names in folder that is there and not sound; empty when
// each is sound or absent.
std::string FirstBadCatalogue(const std::filesystem::path& folder, const std::vector<std::string>& names,
                              std::string_view domain);

} // namespace tolvane
