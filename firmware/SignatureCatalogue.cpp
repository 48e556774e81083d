#include "firmware/SignatureCatalogue.h"

#include <gio/gio.h>
// libjcat 0.2.3 declares its functions without C linkage for C++.
extern "C" {
#include <jcat.h>
}

#include <optional>

namespace tolvane {

namespace {

// Owners of the GLib objects this unit makes: each released once, on every path.
struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using Owned = std::unique_ptr<T, ObjectRelease>;

struct BytesRelease {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using OwnedBytes = std::unique_ptr<GBytes, BytesRelease>;

struct ArrayRelease {
    void operator()(GPtrArray* array) const { g_ptr_array_unref(array); }
};
using OwnedArray = std::unique_ptr<GPtrArray, ArrayRelease>;

struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};

struct TextRelease {
    void operator()(gchar* text) const { g_free(text); }
};
using OwnedText = std::unique_ptr<gchar, TextRelease>;

// A GError filled in by a call, and its message once it failed.
class Failure {
public:
    GError** Out() { return &error_; }
    std::string Message() const { return error_ != nullptr && error_->message != nullptr ? error_->message : ""; }
    ~Failure() { std::unique_ptr<GError, ErrorRelease> release(error_); }
    Failure() = default;
    Failure(const Failure&) = delete;
    Failure& operator=(const Failure&) = delete;

private:
    GError* error_ = nullptr;
};

OwnedBytes BytesOver(std::span<const std::uint8_t> bytes)
{
    // Read in place: the caller's bytes outlive every use below.
    return OwnedBytes(g_bytes_new_static(bytes.data(), bytes.size()));
}

// Runs bytes through a zlib converter into at most limit bytes; nothing when
// they are not its format, end early, or would grow past the limit.
std::optional<std::vector<std::uint8_t>> Convert(GConverter* converter, std::span<const std::uint8_t> input,
                                                 std::size_t limit, std::string& problem)
{
    constexpr std::size_t kStep = 64 * 1024;
    std::vector<std::uint8_t> output;
    std::size_t read = 0;
    for (;;) {
        const std::size_t start = output.size();
        output.resize(start + kStep);
        gsize inRead = 0;
        gsize outWritten = 0;
        Failure failure;
        const GConverterResult result =
            g_converter_convert(converter, input.data() + read, input.size() - read, output.data() + start, kStep,
                                G_CONVERTER_INPUT_AT_END, &inRead, &outWritten, failure.Out());
        output.resize(start + outWritten);
        read += inRead;
        if (result == G_CONVERTER_ERROR) {
            problem = failure.Message();
            return std::nullopt;
        }
        if (output.size() > limit) {
            problem = "larger than " + std::to_string(limit) + " bytes when unpacked";
            return std::nullopt;
        }
        if (result == G_CONVERTER_FINISHED) {
            return output;
        }
        if (inRead == 0 && outWritten == 0) {
            problem = "it ends early";
            return std::nullopt;
        }
    }
}

bool IsChecksum(JcatBlobKind kind)
{
    return kind == JCAT_BLOB_KIND_SHA256 || kind == JCAT_BLOB_KIND_SHA512 || kind == JCAT_BLOB_KIND_SHA1;
}

bool IsSignature(JcatBlobKind kind) { return kind == JCAT_BLOB_KIND_PKCS7 || kind == JCAT_BLOB_KIND_ED25519; }

std::string_view LastComponent(std::string_view id)
{
    const std::size_t slash = id.find_last_of('/');
    return slash == std::string_view::npos ? id : id.substr(slash + 1);
}

} // namespace

struct SignatureCatalogue::Parts {
    Owned<JcatFile> file;
    Owned<JcatContext> context;

    JcatItem* ItemNamed(std::string_view name) const
    {
        const std::string wanted(name);
        Failure failure;
        if (JcatItem* item = jcat_file_get_item_by_id(file.get(), wanted.c_str(), failure.Out())) {
            return item;  // a new reference
        }
        // jcat-tool names an item by the path it was given.
        const OwnedArray items(jcat_file_get_items(file.get()));
        for (guint i = 0; i < items->len; ++i) {
            auto* item = static_cast<JcatItem*>(g_ptr_array_index(items.get(), i));
            const gchar* id = jcat_item_get_id(item);
            if (id != nullptr && LastComponent(id) == name) {
                return static_cast<JcatItem*>(g_object_ref(item));
            }
        }
        return nullptr;
    }
};

SignatureCatalogue::SignatureCatalogue(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

SignatureCatalogue::~SignatureCatalogue() = default;

CatalogueRead SignatureCatalogue::Read(std::span<const std::uint8_t> gzipped, const std::filesystem::path& trustFolder)
{
    CatalogueRead read;
    const Owned<GZlibDecompressor> unpacker(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP));
    std::optional<std::vector<std::uint8_t>> json =
        Convert(G_CONVERTER(unpacker.get()), gzipped, kCatalogueJsonLimit, read.problem);
    if (!json) {
        read.problem = "not a gzipped catalogue: " + read.problem;
        return read;
    }
    json->push_back(0);
    auto parts = std::make_unique<Parts>();
    parts->file.reset(jcat_file_new());
    Failure failure;
    if (!jcat_file_import_json(parts->file.get(), reinterpret_cast<const gchar*>(json->data()), JCAT_IMPORT_FLAG_NONE,
                               failure.Out())) {
        read.problem = "not a catalogue: " + failure.Message();
        return read;
    }
    parts->context.reset(jcat_context_new());
    // GPG keeps a keyring of its own on disk and writes it while verifying:
    // trust is only what the trust folder holds.
    jcat_context_blob_kind_disallow(parts->context.get(), JCAT_BLOB_KIND_GPG);
    jcat_context_add_public_keys(parts->context.get(), trustFolder.c_str());
    read.catalogue.reset(new SignatureCatalogue(std::move(parts)));
    return read;
}

ImageSignature SignatureCatalogue::Verify(std::string_view name, std::span<const std::uint8_t> image) const
{
    ImageSignature verdict;
    const Owned<JcatItem> item(parts_->ItemNamed(name));
    if (!item) {
        verdict.verdict = SignatureVerdict::NotListed;
        return verdict;
    }
    const OwnedBytes data = BytesOver(image);
    const OwnedArray blobs(jcat_item_get_blobs(item.get()));
    const auto verify = [&](JcatBlob* blob, Failure& failure) {
        return Owned<JcatResult>(
            jcat_context_verify_blob(parts_->context.get(), data.get(), blob, JCAT_VERIFY_FLAG_NONE, failure.Out()));
    };
    // Signatures first: one that verifies vouches for the bytes as well, so
    // the checksums (a second pass over up to 10 MB) are read only to tell
    // why none did.
    bool signatureSeen = false;
    std::string signatureFailure;
    for (guint i = 0; i < blobs->len; ++i) {
        auto* blob = static_cast<JcatBlob*>(g_ptr_array_index(blobs.get(), i));
        if (!IsSignature(jcat_blob_get_kind(blob))) {
            continue;
        }
        signatureSeen = true;
        Failure failure;
        if (const Owned<JcatResult> result = verify(blob, failure)) {
            const gchar* authority = jcat_result_get_authority(result.get());
            verdict.verdict = SignatureVerdict::Signed;
            verdict.signer = authority != nullptr ? authority : "";
            return verdict;
        }
        if (signatureFailure.empty()) {
            signatureFailure = failure.Message();
        }
    }
    bool checksumMatched = false;
    for (guint i = 0; i < blobs->len; ++i) {
        auto* blob = static_cast<JcatBlob*>(g_ptr_array_index(blobs.get(), i));
        if (!IsChecksum(jcat_blob_get_kind(blob))) {
            continue;
        }
        Failure failure;
        if (!verify(blob, failure)) {
            // A checksum that differs proves the bytes are not the signed ones.
            verdict.verdict = SignatureVerdict::Changed;
            verdict.detail = failure.Message();
            return verdict;
        }
        checksumMatched = true;
    }
    verdict.detail = signatureFailure;
    // A signature that fails over bytes a checksum vouches for was made by
    // someone not trusted; without a checksum the two cannot be told apart,
    // and the bytes are taken as changed.
    verdict.verdict = !signatureSeen   ? SignatureVerdict::Unsigned
                      : checksumMatched ? SignatureVerdict::Untrusted
                                        : SignatureVerdict::Changed;
    return verdict;
}

std::vector<std::string> SignatureCatalogue::Names() const
{
    std::vector<std::string> names;
    const OwnedArray items(jcat_file_get_items(parts_->file.get()));
    for (guint i = 0; i < items->len; ++i) {
        const gchar* id = jcat_item_get_id(static_cast<JcatItem*>(g_ptr_array_index(items.get(), i)));
        names.emplace_back(id != nullptr ? id : "");
    }
    return names;
}

SignedCatalogue SignCatalogue(std::span<const CatalogueImage> images, std::string_view certificatePem,
                              std::string_view privateKeyPem)
{
    SignedCatalogue signedCatalogue;
    const Owned<JcatContext> context(jcat_context_new());
    const Owned<JcatFile> file(jcat_file_new());
    Failure failure;
    JcatEngine* pkcs7 = jcat_context_get_engine(context.get(), JCAT_BLOB_KIND_PKCS7, failure.Out());
    const Owned<JcatEngine> pkcs7Owned(pkcs7);
    Failure checksumFailure;
    JcatEngine* sha256 = jcat_context_get_engine(context.get(), JCAT_BLOB_KIND_SHA256, checksumFailure.Out());
    const Owned<JcatEngine> sha256Owned(sha256);
    if (pkcs7 == nullptr || sha256 == nullptr) {
        signedCatalogue.problem = failure.Message() + checksumFailure.Message();
        return signedCatalogue;
    }
    const std::span<const std::uint8_t> certificateBytes(reinterpret_cast<const std::uint8_t*>(certificatePem.data()),
                                                         certificatePem.size());
    const std::span<const std::uint8_t> keyBytes(reinterpret_cast<const std::uint8_t*>(privateKeyPem.data()),
                                                 privateKeyPem.size());
    const OwnedBytes certificate = BytesOver(certificateBytes);
    const OwnedBytes key = BytesOver(keyBytes);
    for (const CatalogueImage& image : images) {
        const OwnedBytes data = BytesOver(image.bytes);
        Failure signFailure;
        const Owned<JcatBlob> signature(jcat_engine_pubkey_sign(
            pkcs7, data.get(), certificate.get(), key.get(),
            static_cast<JcatSignFlags>(JCAT_SIGN_FLAG_ADD_TIMESTAMP | JCAT_SIGN_FLAG_ADD_CERT), signFailure.Out()));
        const Owned<JcatBlob> checksum(
            jcat_engine_self_sign(sha256, data.get(), JCAT_SIGN_FLAG_ADD_TIMESTAMP, signFailure.Out()));
        if (!signature || !checksum) {
            signedCatalogue.problem = image.name + ": " + signFailure.Message();
            return signedCatalogue;
        }
        const Owned<JcatItem> item(jcat_item_new(image.name.c_str()));
        jcat_item_add_blob(item.get(), signature.get());
        jcat_item_add_blob(item.get(), checksum.get());
        jcat_file_add_item(file.get(), item.get());
    }
    Failure exportFailure;
    const OwnedText json(jcat_file_export_json(file.get(), JCAT_EXPORT_FLAG_NONE, exportFailure.Out()));
    if (!json) {
        signedCatalogue.problem = exportFailure.Message();
        return signedCatalogue;
    }
    const std::string_view text(json.get());
    const Owned<GZlibCompressor> packer(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1));
    std::optional<std::vector<std::uint8_t>> packed =
        Convert(G_CONVERTER(packer.get()),
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                kCatalogueJsonLimit, signedCatalogue.problem);
    if (packed) {
        signedCatalogue.bytes = std::move(*packed);
    }
    return signedCatalogue;
}

} // namespace tolvane
