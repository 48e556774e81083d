#include "firmware/FolderScan.h"

#include <cstddef>
#include <string>

#include "common/DisplayFormat.h"
#include "firmware/FolderListing.h"
#include "firmware/FolderSignatures.h"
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

// With a catalogue or a policy, an image counts only when it is signed over
// exactly the bytes its buffer holds: else the slot holds no valid image.
bool RefusedUnsigned(ImageSlot& imageSlot, const std::string& name, std::uint32_t size,
                     const FolderSignatures& signatures)
{
    if (!signatures.Policy()) {
        imageSlot.signature = {};
        return false;
    }
    if (JudgeSlotSignature(imageSlot, name, size, signatures).verdict == SignatureVerdict::Signed) {
        return false;
    }
    imageSlot.holdsValidImage = false;
    return true;
}

void ScanSlot(ImageSlot& imageSlot, std::size_t slot, const std::string& name, const std::string& path,
              VersionSet& versions, const FolderSignatures& signatures, std::chrono::nanoseconds settleTime)
{
    const JudgedImage judged = JudgeImageFile(path, kImageSlotTable[slot].kind, imageSlot, settleTime);
    const bool refused = judged.verdict == ImageVerdict::Valid && RefusedUnsigned(imageSlot, name, judged.size, signatures);
    if (!imageSlot.holdsValidImage) {
        imageSlot.fileName.clear();
        imageSlot.fileSize = 0;
    }
    if (judged.verdict != ImageVerdict::Valid) {
        imageSlot.signature = {};  // nothing of it to name
    }
    if (judged.verdict != ImageVerdict::Valid || refused) {
        return;
    }
    imageSlot.fileName = path;
    imageSlot.fileSize = judged.size;
    imageSlot.payloadLength = judged.trailer->payloadLength;
    TakeSlotVersions(versions, slot, *judged.trailer);
}

// The word of the module on show; one outside the list shows as unknown.
std::uint32_t SelectedWord(int selection, std::size_t count, std::uint32_t (VersionSet::*word)(std::size_t) const,
                           const VersionSet& versions)
{
    if (selection < 0 || static_cast<std::size_t>(selection) >= count) {
        return 0;
    }
    return (versions.*word)(static_cast<std::size_t>(selection));
}

void ShowFileVersions(JobSink& sink, const VersionSet& versions)
{
    // Selections first: the window answers each on its own thread.
    const int moduleSelection = sink.ShownModule();
    const int flashSelection = sink.ShownFlashModule();
    const std::uint32_t moduleWord = SelectedWord(moduleSelection, kProgramModuleCount, &VersionSet::Module, versions);
    const std::uint32_t flashWord = SelectedWord(flashSelection, kFlashModuleCount, &VersionSet::Flash, versions);
    const std::string bootloader = FormatVersionOrUnknown(versions.Bootloader());
    const std::string module = FormatVersionOrUnknown(moduleWord);
    const std::string flash = FormatVersionOrUnknown(flashWord);
    const FieldText texts[] = {
        {TesterField::BootloaderFile, bootloader},
        {TesterField::ModuleFile, module},
        {TesterField::FlashFile, flash},
    };
    sink.ShowFields(texts);
}

} // namespace

void ScanFirmwareFolder(FirmwareImages& images, std::uint8_t hwRevision, const std::string& folder, JobSink& sink)
{
    const SlotFileNames names = FindSlotFiles(folder, hwRevision);
    VersionSet& versions = images.FileVersions;
    RefreshFolderSignatures(images.Signatures, folder, sink.Run().signatures, sink.Run().fileSettleTime);
    for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
        ClearSlotVersions(versions, slot);
        if (!names[slot].empty()) {
            ScanSlot(images.Slots[slot], slot, names[slot], folder + kPathSeparator + names[slot], versions,
                     images.Signatures, sink.Run().fileSettleTime);
        } else {
            images.Slots[slot].signature = {};
        }
    }
    ShowFileVersions(sink, versions);
    sink.ShowFolderSignatures(SignatureNoteOf(images));
    sink.FolderVersionsRead(versions);
    sink.ShowChanges();
}

} // namespace tolvane
