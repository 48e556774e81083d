#include "app/wx/FolderNote.h"

#include <cerrno>

#include "app/wx/WindowTranslations.h"
#include "common/EscapedText.h"
#include "common/Translatable.h"
#include "firmware/FolderListing.h"
#include "firmware/ImageSlotTable.h"

namespace tolvane::wx {

namespace {

// A slot accepts either of its two extensions.
bool IsImageFileName(const std::string& name)
{
    for (const ImageSlotSpec& slot : kImageSlotTable) {
        if (NameHasExtension(name, slot.extension) || NameHasExtension(name, slot.laterExtension)) {
            return true;
        }
    }
    return false;
}

std::string VerdictText(SignatureVerdict verdict)
{
    switch (verdict) {
    case SignatureVerdict::Signed: return Tr("signiert");
    case SignatureVerdict::Unsigned: return Tr("nicht signiert");
    case SignatureVerdict::Changed: return Tr("verändert");
    case SignatureVerdict::NotListed: return Tr("nicht im Katalog");
    case SignatureVerdict::Untrusted: return Tr("Zertifikat nicht vertraut");
    case SignatureVerdict::CatalogueUnreadable: return Tr("Katalog nicht lesbar");
    }
    return {};
}

void Append(std::string& note, const std::string& part)
{
    if (!note.empty()) {
        note += "; ";
    }
    note += part;
}

std::string SignatureNoteText(const FolderSignatureNote& signatures)
{
    std::string note;
    if (!signatures.policy) {
        return note;
    }
    if (!signatures.cataloguePresent) {
        Append(note, FillIn(Tr("Signaturen verlangt, kein {1}"), {kCatalogueFileName}));
    } else if (!signatures.problem.empty()) {
        Append(note, FillIn(Tr("{1} nicht lesbar: {2}"), {kCatalogueFileName, EscapedText(signatures.problem)}));
    }
    std::string signers;
    for (const std::string& signer : signatures.signers) {
        signers += (signers.empty() ? "" : ", ") + EscapedText(signer);
    }
    if (!signers.empty()) {
        Append(note, FillIn(Tr("signiert von {1}"), {signers}));
    }
    std::string refused;
    for (const FolderSignatureNote::Refused& image : signatures.refused) {
        refused += (refused.empty() ? "" : ", ") + EscapedText(image.name) + " (" + VerdictText(image.verdict) + ")";
    }
    if (!refused.empty()) {
        Append(note, FillIn(Tr("abgelehnt: {1}"), {refused}));
    }
    return note;
}

} // namespace

std::string FolderNoteText(const std::string& folder, const FolderSignatureNote& signatures)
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
            return SignatureNoteText(signatures);
        }
    }
    return Tr("keine Firmware-Dateien");
}

} // namespace tolvane::wx
