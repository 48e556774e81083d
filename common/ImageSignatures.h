#pragma once
// What the folder scan knows of the firmware folder's signatures: the verdict
// on each slot's image (kept until its bytes, its name or the catalogue
// change) and the folder's catalogue and trust as last read. The catalogue
// itself is firmware/SignatureCatalogue's; here it is only held.
//
// Plain data, written by the folder scan on the thread that runs the jobs.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/FileIdentity.h"

namespace tolvane {

// An image's standing against the folder's catalogue; with the catalogue's
// own words in JSON and in the service history.
enum class SignatureVerdict {
    Signed,               // a signature over exactly its bytes verifies against a trusted certificate
    Unsigned,             // no signature for it (no catalogue, or only a checksum)
    Changed,              // its bytes are not the ones the catalogue signed
    NotListed,            // the catalogue has no item of its name
    Untrusted,            // its bytes are the signed ones, but no trusted certificate signed them
    CatalogueUnreadable,  // the catalogue cannot be read, or is not one
};

constexpr std::string_view SignatureVerdictName(SignatureVerdict verdict)
{
    switch (verdict) {
    case SignatureVerdict::Signed: return "signed";
    case SignatureVerdict::Unsigned: return "unsigned";
    case SignatureVerdict::Changed: return "changed";
    case SignatureVerdict::NotListed: return "not_listed";
    case SignatureVerdict::Untrusted: return "untrusted";
    case SignatureVerdict::CatalogueUnreadable: return "catalogue_unreadable";
    }
    return "unsigned";
}

// The verdict on what one slot's buffer holds.
struct SlotSignature {
    // The verdict below holds for these bytes (the slot's buffer up to size,
    // untouched since: a read clears known), under this name, against the
    // catalogue and trust of this generation.
    bool known = false;
    std::string name;
    std::uint32_t size = 0;
    std::uint64_t generation = 0;
    SignatureVerdict verdict = SignatureVerdict::Unsigned;
    std::string signer;  // Signed: who signed it, as the certificate names them
    std::string detail;  // otherwise: why, as the catalogue's checks said it (outside text)
};

// The file name the catalogue has in the firmware folder.
inline constexpr const char* kCatalogueFileName = "firmware.jcat";

class SignatureCatalogue;  // firmware/SignatureCatalogue.h

struct FolderSignatures {
    std::string folder;             // the folder the rest was read from
    bool required = false;          // the run asks for signed images, catalogue or not
    bool cataloguePresent = false;  // something named firmware.jcat is in the folder
    std::string problem;            // why the catalogue cannot be used; empty when it was read (or is absent)
    std::shared_ptr<const SignatureCatalogue> catalogue;
    std::vector<std::uint8_t> catalogueBytes;  // what the catalogue was read from (kept while it is read)
    // Bumped whenever the catalogue or the trust folder changed: every
    // verdict of an older generation is taken again.
    std::uint64_t generation = 0;
    // What was read, to see a change by a few stats: the catalogue's file and
    // the trust folder with its files. A record not settled yet is read again.
    FileIdentity catalogueIdentity;
    std::vector<FileIdentity> trustIdentity;
    std::filesystem::path trustFolder;
    bool settled = false;

    // Every image must be signed to count.
    bool Policy() const { return required || cataloguePresent; }
};

// What the window's folder note says of the signatures after a scan: empty
// (no policy) for a folder that asks for none.
struct FolderSignatureNote {
    bool policy = false;
    bool cataloguePresent = false;
    std::string problem;               // the catalogue cannot be read: why
    std::vector<std::string> signers;  // of the images taken
    struct Refused {
        std::string name;
        SignatureVerdict verdict = SignatureVerdict::Unsigned;
        friend bool operator==(const Refused&, const Refused&) = default;
    };
    std::vector<Refused> refused;
    friend bool operator==(const FolderSignatureNote&, const FolderSignatureNote&) = default;
};

} // namespace tolvane
