#include "app/wx/FolderNote.h"

#include <cerrno>

#include "app/wx/WindowTranslations.h"
#include "common/Translatable.h"
#include "firmware/FolderListing.h"
#include "firmware/ImageSlotTable.h"

namespace tolvane::wx {

namespace {

bool IsImageFileName(const std::string& name)
{
    for (const ImageSlotSpec& slot : kImageSlotTable) {
        if (NameHasExtension(name, slot.extension) || NameHasExtension(name, slot.laterExtension)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string FolderNoteText(const std::string& folder)
{
    const FolderFiles files = ListFolderFiles(folder);
    if (files.error) {
        if (files.error == std::errc::no_such_file_or_directory) {
            return Tr("Ordner nicht gefunden");
        }
        return FillIn(Tr("Ordner nicht lesbar: {1}"), {files.error.message()});
    }
    for (const std::string& name : files.names) {
        if (IsImageFileName(name)) {
            return "";
        }
    }
    return Tr("keine Firmware-Dateien");
}

} // namespace tolvane::wx
