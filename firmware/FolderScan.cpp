/*
 * Loads the folder's image files into their slots and shows their versions on the panel.
 * ScanFirmwareFolder picks one file name per slot, clears that slot's version words and lets
 * ScanSlot have the file judged with the slot's buffer. Only a valid verdict refills the words
 * from the decoded trailer, so after a bad or absent file they stay 0. After the last slot, the
 * words at the panel's current selections are formatted and shown.
 */
#include "firmware/FolderScan.h"

#include <cstddef>
#include <string>

#include "common/DisplayFormat.h"
#include "firmware/FolderListing.h"
#include "firmware/ImageSlotTable.h"
#include "firmware/ImageTrailer.h"
#include "firmware/ImageVerdict.h"

namespace tolvane {

namespace {

// The version words that a slot's file gives: cleared before the slot's search.
void ClearSlotVersions(VersionSet& versions, std::size_t slot)
{
    if (slot == kBootloaderSlot) {
        versions.Bootloader() = 0;
    } else if (slot == kProgramSlot) {
        // All module words go, because the next program image may carry fewer modules than the
        // last.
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
        // Bounded on both sides: an image with 3 versions fills modules 0 to 2, and the rest keep
        // the 0 that ClearSlotVersions gave them.
        for (std::size_t i = 0; i < trailer.versions.size() && i < kProgramModuleCount; ++i) {
            versions.Module(i) = trailer.versions[i];
        }
    } else if (!trailer.versions.empty()) {
        (slot == kBootloaderSlot ? versions.Bootloader() : versions.Flash(slot - kFirstFlashSlot)) =
            trailer.versions.front();
    }
}

void ScanSlot(ImageSlot& imageSlot, std::size_t slot, const std::string& path, VersionSet& versions,
              std::chrono::nanoseconds settleTime)
{
    const JudgedImage judged = JudgeImageFile(path, kImageSlotTable[slot].kind, imageSlot, settleTime);
    // Name and size belong to the image in the buffer: they go when the flag is down, while a
    // buffer still flagged valid keeps its earlier ones even if this verdict is not Valid.
    if (!imageSlot.holdsValidImage) {
        imageSlot.fileName.clear();
        imageSlot.fileSize = 0;
    }
    if (judged.verdict != ImageVerdict::Valid) {
        return;
    }
    imageSlot.fileName = path;
    imageSlot.fileSize = judged.size;
    // The trailer is optional and is read only past the Valid test above. A flash file of 1000
    // bytes with its 8-byte trailer gives a payload of 992.
    imageSlot.payloadLength = judged.trailer->payloadLength;
    TakeSlotVersions(versions, slot, *judged.trailer);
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

void ScanFirmwareFolder(FirmwareImages& images, std::uint8_t hwRevision, CPanelData& dlg)
{
    // Taken once: the technician may edit the folder while the scan runs.
    const std::string folder = dlg.FirmwareFolder();
    const SlotFileNames names = FindSlotFiles(folder, hwRevision);
    VersionSet& versions = images.FileVersions;
    for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
        // Cleared even without a matching file, so a removed file's version does not linger on the
        // panel.
        ClearSlotVersions(versions, slot);
        if (!names[slot].empty()) {
            ScanSlot(images.Slots[slot], slot, folder + kPathSeparator + names[slot], versions,
                     dlg.Run().fileSettleTime);
        }
    }
    ShowFileVersions(dlg, versions);
    // Requested last, after the new texts have been handed over.
    dlg.RequestPanelUpdate();
}

} // namespace tolvane
