#pragma once
// A firmware folder's signature catalogue (firmware.jcat as jcat-tool writes
// it: gzipped JSON with a PKCS#7 or Ed25519 signature and checksums per file)
// read from its bytes, and an image's bytes checked against it with the
// certificates and keys of a trust folder. The one unit that speaks libjcat:
// no GLib type passes this header, every failure comes back as a verdict or
// a problem text.
//
// Any thread; one catalogue is used by one thread at a time (the scan's by
// the thread that runs the jobs).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ImageSignatures.h"

namespace tolvane {

// A catalogue larger than this once unpacked is not one: never held whole.
inline constexpr std::size_t kCatalogueJsonLimit = 16 * 1024 * 1024;

struct ImageSignature {
    SignatureVerdict verdict = SignatureVerdict::Unsigned;
    std::string signer;  // Signed: the signing certificate's name
    std::string detail;  // otherwise, when the checks said why (outside text: print it escaped)
};

class SignatureCatalogue;

struct CatalogueRead {
    std::shared_ptr<const SignatureCatalogue> catalogue;  // empty when it is not one
    std::string problem;                                 // then why
};

class SignatureCatalogue {
public:
    // gzipped: the catalogue file's bytes. trustFolder: every certificate and
    // key in it is trusted (a missing or empty folder trusts none).
    static CatalogueRead Read(std::span<const std::uint8_t> gzipped, const std::filesystem::path& trustFolder);

    // name: the image file's name in the folder (an item counts by its id,
    // an alias, or an id whose last path component is name). image: exactly
    // the bytes to be sent.
    ImageSignature Verify(std::string_view name, std::span<const std::uint8_t> image) const;

    // The item names, in the catalogue's order.
    std::vector<std::string> Names() const;

    ~SignatureCatalogue();
    SignatureCatalogue(const SignatureCatalogue&) = delete;
    SignatureCatalogue& operator=(const SignatureCatalogue&) = delete;

    struct Parts;

private:
    explicit SignatureCatalogue(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

// For the demo and the tests that build signed folders: a catalogue that
// signs each of images (name and bytes) with the PEM certificate and key and
// adds its SHA-256, gzipped as jcat-tool writes it; or why not (then empty).
struct SignedCatalogue {
    std::vector<std::uint8_t> bytes;
    std::string problem;
};
struct CatalogueImage {
    std::string name;
    std::span<const std::uint8_t> bytes;
};
SignedCatalogue SignCatalogue(std::span<const CatalogueImage> images, std::string_view certificatePem,
                              std::string_view privateKeyPem);

} // namespace tolvane
