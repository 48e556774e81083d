#include "firmware/FolderSignatures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/SafeFile.h"
#include "common/SystemReason.h"
#include "firmware/FolderListing.h"

namespace tolvane {

namespace {

struct CatalogueFile {
    bool present = false;
    FileIdentity identity;
    std::vector<std::uint8_t> bytes;
    std::string problem;  // present but not read: why
};

// Reads what sits at firmware.jcat: a link, a FIFO, a device or a file too
// large is there but refused, without waiting on it.
CatalogueFile ReadCatalogueFile(const std::string& folder)
{
    CatalogueFile file;
    const std::string path = folder + kPathSeparator + kCatalogueFileName;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        file.present = errno != ENOENT && errno != ENOTDIR;
        file.problem = SystemReason(errno);
        return file;
    }
    file.present = true;
    SafeOpen opened = OpenRegularFileAt(AT_FDCWD, path.c_str(), O_RDONLY);
    if (!opened.file.IsOpen()) {
        file.problem = opened.reason;
        return file;
    }
    if (::fstat(opened.file.Get(), &status) != 0) {
        file.problem = SystemReason(errno);
        return file;
    }
    file.identity = IdentityOf(status);
    if (static_cast<std::uint64_t>(status.st_size) > kCatalogueFileLimit) {
        file.problem = "larger than " + std::to_string(kCatalogueFileLimit) + " bytes";
        return file;
    }
    // One byte more than the limit: a file that grew since fstat is caught too.
    file.bytes.resize(kCatalogueFileLimit + 1);
    std::size_t done = 0;
    while (done < file.bytes.size()) {
        const ssize_t got = ::read(opened.file.Get(), file.bytes.data() + done, file.bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            file.problem = SystemReason(errno);
            file.bytes.clear();
            return file;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    if (done > kCatalogueFileLimit) {
        file.problem = "larger than " + std::to_string(kCatalogueFileLimit) + " bytes";
        file.bytes.clear();
        return file;
    }
    file.bytes.resize(done);
    return file;
}

// The trust folder and each file in it, in name order: what changes when a
// certificate is added, removed or replaced.
std::vector<FileIdentity> TrustIdentity(const std::filesystem::path& folder)
{
    std::vector<FileIdentity> identity;
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return identity;
    }
    identity.push_back(IdentityOf(status));
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end());
    for (const std::filesystem::path& entry : entries) {
        if (::stat(entry.c_str(), &status) == 0) {
            identity.push_back(IdentityOf(status));
        }
    }
    return identity;
}

bool AllSettled(const FolderSignatures& state, std::chrono::nanoseconds settleTime)
{
    const auto settled = [settleTime](const FileIdentity& identity) { return IdentitySettled(identity, settleTime); };
    return (!state.cataloguePresent || settled(state.catalogueIdentity)) &&
           std::all_of(state.trustIdentity.begin(), state.trustIdentity.end(), settled);
}

} // namespace

void RefreshFolderSignatures(FolderSignatures& state, const std::string& folder, const SignaturePolicy& policy,
                             std::chrono::nanoseconds settleTime)
{
    state.required = policy.required;
    const std::string path = folder + kPathSeparator + kCatalogueFileName;
    struct stat status {};
    const bool present = ::lstat(path.c_str(), &status) == 0;
    std::vector<FileIdentity> trust = TrustIdentity(policy.trustFolder);
    // The few stats of every scan: nothing that was read has changed.
    const bool same = state.settled && state.folder == folder && state.trustFolder == policy.trustFolder &&
                      trust == state.trustIdentity && present == state.cataloguePresent &&
                      (!present || (S_ISREG(status.st_mode) && IdentityOf(status) == state.catalogueIdentity));
    if (same) {
        return;
    }
    CatalogueFile file = ReadCatalogueFile(folder);
    // A catalogue that has not rested yet is read again at every scan: the
    // same bytes under the same trust, which had rested, keep every verdict.
    const auto settled = [settleTime](const FileIdentity& identity) { return IdentitySettled(identity, settleTime); };
    const bool sameContents = state.catalogue && file.present && file.problem.empty() && state.folder == folder &&
                              state.trustFolder == policy.trustFolder && trust == state.trustIdentity &&
                              std::all_of(trust.begin(), trust.end(), settled) && file.bytes == state.catalogueBytes;
    if (sameContents) {
        state.catalogueIdentity = file.identity;
        state.settled = AllSettled(state, settleTime);
        return;
    }
    std::shared_ptr<const SignatureCatalogue> catalogue;
    std::string problem = file.problem;
    if (file.present && problem.empty()) {
        CatalogueRead read = SignatureCatalogue::Read(file.bytes, policy.trustFolder);
        catalogue = std::move(read.catalogue);
        problem = std::move(read.problem);
    }
    state.folder = folder;
    state.trustFolder = policy.trustFolder;
    state.trustIdentity = std::move(trust);
    state.cataloguePresent = file.present;
    state.catalogueIdentity = file.identity;
    state.catalogue = std::move(catalogue);
    state.catalogueBytes = state.catalogue ? std::move(file.bytes) : std::vector<std::uint8_t>();
    state.problem = file.present ? problem : std::string();
    state.settled = AllSettled(state, settleTime);
    ++state.generation;
}

ImageSignature JudgeImageSignature(const FolderSignatures& state, const std::string& name,
                                   std::span<const std::uint8_t> image)
{
    ImageSignature verdict;
    if (!state.cataloguePresent) {
        return verdict;
    }
    if (!state.catalogue) {
        verdict.verdict = SignatureVerdict::CatalogueUnreadable;
        verdict.detail = state.problem;
        return verdict;
    }
    return state.catalogue->Verify(name, image);
}

const SlotSignature& JudgeSlotSignature(ImageSlot& slot, const std::string& name, std::uint32_t size,
                                        const FolderSignatures& state)
{
    SlotSignature& kept = slot.signature;
    if (kept.known && kept.name == name && kept.size == size && kept.generation == state.generation) {
        return kept;
    }
    const std::uint32_t held = std::min(size, slot.loadedSize);
    ImageSignature verdict = JudgeImageSignature(state, name, std::span<const std::uint8_t>(slot.buffer, held));
    if (held != size) {
        verdict = {SignatureVerdict::Changed, "", "the file is larger than the bytes read"};
    }
    kept.known = true;
    kept.name = name;
    kept.size = size;
    kept.generation = state.generation;
    kept.verdict = verdict.verdict;
    kept.signer = std::move(verdict.signer);
    kept.detail = std::move(verdict.detail);
    return kept;
}

std::vector<RefusedImage> RefusedImages(const FirmwareImages& images)
{
    std::vector<RefusedImage> refused;
    if (!images.Signatures.Policy()) {
        return refused;
    }
    for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
        const SlotSignature& signature = images.Slots[slot].signature;
        if (signature.known && signature.verdict != SignatureVerdict::Signed) {
            refused.push_back({slot, signature.name, signature.verdict, signature.detail});
        }
    }
    return refused;
}

std::vector<std::string> ImageSigners(const FirmwareImages& images)
{
    std::vector<std::string> signers;
    for (const ImageSlot& slot : images.Slots) {
        const SlotSignature& signature = slot.signature;
        if (slot.holdsValidImage && signature.known && signature.verdict == SignatureVerdict::Signed &&
            std::find(signers.begin(), signers.end(), signature.signer) == signers.end()) {
            signers.push_back(signature.signer);
        }
    }
    return signers;
}

FolderSignatureNote SignatureNoteOf(const FirmwareImages& images)
{
    FolderSignatureNote note;
    const FolderSignatures& signatures = images.Signatures;
    if (!signatures.Policy()) {
        return note;
    }
    note.policy = true;
    note.cataloguePresent = signatures.cataloguePresent;
    if (signatures.cataloguePresent && !signatures.catalogue) {
        note.problem = signatures.problem;
    }
    note.signers = ImageSigners(images);
    for (const RefusedImage& image : RefusedImages(images)) {
        note.refused.push_back({image.name, image.verdict});
    }
    return note;
}

} // namespace tolvane
