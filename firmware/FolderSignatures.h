#pragma once
// The firmware folder's signatures as the scan keeps them: firmware.jcat and
// the trust folder read again only when one of them changed (an unchanged
// folder costs a few stats), and each slot's verdict taken again only when
// its bytes, its file's name or the catalogue changed. The catalogue is read
// as every outside file: no link followed, no FIFO waited on, bounded in size.
//
// The thread that owns the state and the slot: the worker for the scan's,
// the caller for a check's own.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/ImageSlot.h"
#include "common/RunContext.h"
#include "firmware/SignatureCatalogue.h"

namespace tolvane {

// A catalogue file larger than this is not one.
inline constexpr std::size_t kCatalogueFileLimit = 4 * 1024 * 1024;

// Brings state up to the folder's catalogue and the policy's trust folder.
// settleTime: as the image files' (a record that has not rested is read again).
void RefreshFolderSignatures(FolderSignatures& state, const std::string& folder, const SignaturePolicy& policy,
                             std::chrono::nanoseconds settleTime);

// The verdict on image (the bytes to be sent) under name, by state's
// catalogue: Unsigned while state has no catalogue.
ImageSignature JudgeImageSignature(const FolderSignatures& state, const std::string& name,
                                   std::span<const std::uint8_t> image);

// The same for what the slot's buffer holds up to size, kept in the slot and
// taken again only when its bytes, name or the state's generation changed.
const SlotSignature& JudgeSlotSignature(ImageSlot& slot, const std::string& name, std::uint32_t size,
                                        const FolderSignatures& state);

// An image the scan found valid but refused for its signature.
struct RefusedImage {
    std::size_t slot = 0;
    std::string name;  // the file's name in the folder
    SignatureVerdict verdict = SignatureVerdict::Unsigned;
    std::string detail;
};

// What the last scan refused, in slot order.
std::vector<RefusedImage> RefusedImages(const FirmwareImages& images);

// Who signed the images the last scan took, each once, in slot order.
std::vector<std::string> ImageSigners(const FirmwareImages& images);

// The folder note's part of it.
FolderSignatureNote SignatureNoteOf(const FirmwareImages& images);

} // namespace tolvane
