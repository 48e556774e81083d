#include "firmware/FolderCheck.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>

#include "common/RunContext.h"
#include "firmware/FolderListing.h"
#include "firmware/FolderSignatures.h"
#include "firmware/ImageSlotTable.h"

namespace tolvane {

namespace {

constexpr std::uint8_t kLastRevision = std::numeric_limits<std::uint8_t>::max();

// With the present table this is 10000000, the flash capacity, so no slot's capacity exceeds the
// buffer.
constexpr std::uint32_t LargestCapacity()
{
    std::uint32_t largest = 0;
    for (const ImageSlotSpec& entry : kImageSlotTable) {
        largest = std::max(largest, entry.capacity);
    }
    return largest;
}

// Every file is read into one buffer of the largest slot's size, handed to
// each file as a fresh slot of its own slot's capacity.
class CheckBuffer {
public:
    explicit CheckBuffer(const FolderSignatures& signatures) : signatures_(signatures) {}

    CheckedFile Judge(const std::string& folder, const std::string& name, std::size_t slot)
    {
        if (!buffer_) {
            buffer_ = std::make_unique<std::uint8_t[]>(LargestCapacity());
        }
        ImageSlot scratch;
        scratch.buffer = buffer_.get();
        scratch.capacity = kImageSlotTable[slot].capacity;
        const std::string path = folder + kPathSeparator + name;
        CheckedFile file;
        file.name = name;
        // A fresh slot per file: the identity it notes is never looked at again.
        file.judged = JudgeImageFile(path, kImageSlotTable[slot].kind, scratch, kFileSettleTime);
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        file.size = error ? file.judged.size : size;
        // The bytes the scan would send: those just read into the buffer.
        if (signatures_.Policy() && file.judged.verdict == ImageVerdict::Valid) {
            file.signature = JudgeImageSignature(signatures_, name, std::span(buffer_.get(), file.judged.size));
        }
        return file;
    }

private:
    const FolderSignatures& signatures_;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

SlotCheck CheckSlot(std::size_t slot, std::uint8_t revision, std::uint8_t lastRevision, const std::string& folder,
                    const SlotFileNames& chosen, const std::vector<std::string>& names, CheckBuffer& buffer)
{
    SlotCheck check;
    check.slot = slot;
    check.kind = kImageSlotTable[slot].kind;
    check.extension = SlotExtension(slot, revision);
    check.firstRevision = revision;
    check.lastRevision = lastRevision;
    if (!chosen[slot].empty()) {
        check.chosen = buffer.Judge(folder, chosen[slot], slot);
    }
    // The names come sorted from ListFolderFiles, which gives the losers their byte-wise order;
    // the winner is skipped by name so that it is not judged twice.
    for (const std::string& name : names) {
        if (name != chosen[slot] && NameHasExtension(name, check.extension)) {
            check.losers.push_back(buffer.Judge(folder, name, slot));
        }
    }
    return check;
}

bool MatchesAnySlot(const std::string& name)
{
    // Both patterns are tried, so a .bos file is not listed as unmatched although revisions below
    // 6 pass it over.
    return std::any_of(kImageSlotTable.begin(), kImageSlotTable.end(), [&](const ImageSlotSpec& entry) {
        return NameHasExtension(name, entry.extension) || NameHasExtension(name, entry.laterExtension);
    });
}

} // namespace

bool SlotCheck::Shadows(const CheckedFile& loser) const
{
    return chosen && !ChosenValid() && loser.Counts();
}

bool SlotCheck::ShadowsValid() const
{
    return std::any_of(losers.begin(), losers.end(), [this](const CheckedFile& loser) { return Shadows(loser); });
}

bool FolderCheck::Passes() const
{
    // A slot without a file does not count against the folder, so a listable folder with no images
    // passes; losers play no part.
    return !error && std::all_of(slots.begin(), slots.end(),
                                 [](const SlotCheck& check) { return !check.chosen || check.ChosenValid(); });
}

FolderCheck CheckFirmwareFolder(const std::string& folder, const SignaturePolicy& policy)
{
    FolderCheck check;
    check.folder = folder;
    FolderFiles files = ListFolderFiles(folder);
    if (files.error) {
        check.error = files.error;
        return check;
    }
    // The scan's own choice under each pattern, so the two never differ on
    // which file wins.
    const SlotFileNames earlier = FindSlotFiles(folder, 0);
    const SlotFileNames later = FindSlotFiles(folder, kSecondPatternRevision);
    RefreshFolderSignatures(check.signatures, folder, policy, kFileSettleTime);
    CheckBuffer buffer(check.signatures);
    for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
        const bool patternsDiffer = SlotExtension(slot, 0) != SlotExtension(slot, kSecondPatternRevision);
        if (patternsDiffer) {
            check.slots.push_back(
                CheckSlot(slot, 0, kSecondPatternRevision - 1, folder, earlier, files.names, buffer));
            check.slots.push_back(
                CheckSlot(slot, kSecondPatternRevision, kLastRevision, folder, later, files.names, buffer));
        } else {
            check.slots.push_back(CheckSlot(slot, 0, kLastRevision, folder, earlier, files.names, buffer));
        }
    }
    for (std::string& name : files.names) {
        if (!MatchesAnySlot(name) && name != kCatalogueFileName) {
            check.unmatched.push_back(std::move(name));
        }
    }
    check.skipped = std::move(files.skipped);
    return check;
}

} // namespace tolvane
