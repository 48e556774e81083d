#pragma once
// The firmware folder as the scan would see it, slot by slot, without a
// tester: for each slot and each hardware pattern the file the scan would
// take, the files of the same slot that lose to it, and the files that match
// no slot at all, each judged by the scan's own rules. For "check" on the
// command line; reads the folder, touches no process-wide state.
//
// Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/RunContext.h"
#include "firmware/FolderListing.h"
#include "firmware/ImageVerdict.h"
#include "firmware/SignatureCatalogue.h"

namespace tolvane {

struct CheckedFile {
    std::string name;        // without the folder
    std::uint64_t size = 0;  // as the file system gives it
    JudgedImage judged;
    // Where the folder asks for signed images, a valid file's standing.
    std::optional<ImageSignature> signature;

    // Valid, and signed where it must be: the scan would take it.
    bool Counts() const
    {
        return judged.verdict == ImageVerdict::Valid &&
               (!signature || signature->verdict == SignatureVerdict::Signed);
    }
};

// One slot under one pattern. Slots 0 and 1 come twice, once per hardware
// pattern; flash modules once, for every revision.
struct SlotCheck {
    std::size_t slot = 0;
    ImageKind kind = ImageKind::FlashModule;
    std::string_view extension;       // ".boo"
    std::uint8_t firstRevision = 0;   // the hardware revisions the pattern serves
    std::uint8_t lastRevision = 0;
    std::optional<CheckedFile> chosen;  // the file the scan would take; none when nothing matches
    std::vector<CheckedFile> losers;    // other matches, in the order the scan passes them over

    bool ChosenValid() const { return chosen && chosen->Counts(); }
    // A losing file that is valid while the chosen one is not: the scan would take it if the chosen one went.
    bool Shadows(const CheckedFile& loser) const;
    // The chosen file hides a valid file.
    bool ShadowsValid() const;
};

struct FolderCheck {
    std::string folder;
    std::error_code error;  // the folder cannot be listed
    std::vector<SlotCheck> slots;
    std::vector<std::string> unmatched;  // regular files that match no slot's pattern (but the catalogue)
    std::vector<SkippedEntry> skipped;   // entries the scan passes over: FIFOs, devices, broken links
    FolderSignatures signatures;         // the catalogue and trust as the scan reads them

    // False when the folder cannot be listed or a chosen file is not valid.
    bool Passes() const;
};

// policy: whose signatures count and whether they are required.
FolderCheck CheckFirmwareFolder(const std::string& folder, const SignaturePolicy& policy = {});

} // namespace tolvane
