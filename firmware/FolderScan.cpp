#include "firmware/FolderScan.h"

#include <cstddef>
#include <string>

#include "app/DisplayFormat.h"
#include "app/ServiceState.h"
#include "firmware/FolderListing.h"
#include "firmware/ImageSlotTable.h"
#include "firmware/ImageTrailer.h"
#include "firmware/LoadImageFile.h"

namespace tolvane {

namespace {

// The version words that a slot's file gives: cleared before the slot's search.
void ClearSlotVersions(VersionSet& versions, std::size_t slot)
{
    if (slot == kBootloaderSlot) {
        versions.Bootloader() = 0;
    } else if (slot == kProgramSlot) {
        for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
            versions.Module(i) = 0;
        }
    } else {
        versions.Flash(slot - kFirstFlashSlot) = 0;
    }
}

void TakeSlotVersions(VersionSet& versions, std::size_t slot, const ImageTrailer& trailer)
{
    if (slot == kProgramSlot) {
        for (std::size_t i = 0; i < trailer.versions.size() && i < kProgramModuleCount; ++i) {
            versions.Module(i) = trailer.versions[i];
        }
    } else if (!trailer.versions.empty()) {
        (slot == kBootloaderSlot ? versions.Bootloader() : versions.Flash(slot - kFirstFlashSlot)) =
            trailer.versions.front();
    }
}

// The checksum verdict depends only on the loaded bytes and the size: it is
// kept per slot and computed again only after a read or when the size changed,
// which spares re-summing up to 111 MB every 300 ms. Bytes beyond those loaded
// are never summed: a same-tag file grown past them fails.
bool ChecksumPasses(ImageSlot& slot, std::uint32_t size)
{
    if (!slot.verdictKnown || slot.verdictSize != size) {
        slot.verdictPassed = size <= slot.loadedSize && ImageChecksumPasses(slot.buffer, size);
        slot.verdictSize = size;
        slot.verdictKnown = true;
    }
    return slot.verdictPassed;
}

void ScanSlot(std::size_t slot, const std::string& path, VersionSet& versions)
{
    ImageSlot& imageSlot = ServiceState.Slots[slot];
    const ImageKind kind = kImageSlotTable[slot].kind;
    const LoadedFile file = LoadImageFile(path, kind, imageSlot);
    if (file.result != LoadResult::Read && file.result != LoadResult::Unchanged) {
        return;
    }
    // ChecksumPasses keeps the size within the loaded bytes, so the trailer is too.
    const std::optional<ImageTrailer> trailer =
        ChecksumPasses(imageSlot, file.size) ? DecodeImageTrailer(kind, imageSlot.buffer, file.size) : std::nullopt;
    imageSlot.holdsValidImage = trailer.has_value();
    if (!trailer) {
        return;
    }
    imageSlot.payloadLength = trailer->payloadLength;
    TakeSlotVersions(versions, slot, *trailer);
}

// The word at a list selection; a selection outside the list shows as unknown.
std::uint32_t SelectedWord(int selection, std::size_t count, std::uint32_t (VersionSet::*word)(std::size_t) const,
                           const VersionSet& versions)
{
    if (selection < 0 || static_cast<std::size_t>(selection) >= count) {
        return 0;
    }
    return (versions.*word)(static_cast<std::size_t>(selection));
}

void ShowFileVersions(CPanelData& dlg, const VersionSet& versions)
{
    // Selections first: each is answered on the window thread.
    const int moduleSelection = dlg.ModuleSelection();
    const int flashSelection = dlg.FlashSelection();
    const std::uint32_t moduleWord = SelectedWord(moduleSelection, kProgramModuleCount, &VersionSet::Module, versions);
    const std::uint32_t flashWord = SelectedWord(flashSelection, kFlashModuleCount, &VersionSet::Flash, versions);
    dlg.SetTexts([&](PanelValues& values) {
        values.m_BootloaderFileText = FormatVersionOrUnknown(versions.Bootloader());
        values.m_ModuleFileText = FormatVersionOrUnknown(moduleWord);
        values.m_FlashFileText = FormatVersionOrUnknown(flashWord);
    });
}

} // namespace

void ScanFirmwareFolder(CPanelData& dlg)
{
    // Taken once: the technician may edit the folder while the scan runs.
    const std::string folder = dlg.FirmwareFolder();
    const SlotFileNames names = FindSlotFiles(folder, ServiceState.HwRevision.Load());
    VersionSet& versions = ServiceState.FileVersions;
    for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
        ClearSlotVersions(versions, slot);
        if (!names[slot].empty()) {
            ScanSlot(slot, folder + kPathSeparator + names[slot], versions);
        }
    }
    ShowFileVersions(dlg, versions);
    ServiceState.PanelUpdateRequest.Raise();
}

} // namespace tolvane
