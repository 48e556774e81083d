// A firmware folder's firmware.jcat as the scan reads it: the file through
// the safe, bounded read, libjcat's parser behind our unpacking, then every
// item it names verified over some image bytes against an empty trust
// folder. Nothing may crash, hang or leak; no verdict may be "signed".
//
// Input: the catalogue file's bytes.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/ImageSignatures.h"
#include "common/RunContext.h"
#include "firmware/FolderSignatures.h"

namespace {

// An image for the items to be verified over: the seeds' items sign nothing of it.
constexpr std::uint8_t kImage[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// One folder for the whole run, with an empty trust folder beside the catalogue.
struct Folders {
    Folders()
    {
        char pattern[] = "/tmp/tolvane-catalogue-fuzz-XXXXXX";
        Require(::mkdtemp(pattern) != nullptr);
        firmware = pattern;
        trust = firmware / "pki";
        std::filesystem::create_directory(trust);
    }
    std::filesystem::path firmware;
    std::filesystem::path trust;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Folders folders;
    {
        std::ofstream out(folders.firmware / tolvane::kCatalogueFileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tolvane::FolderSignatures state;
    tolvane::SignaturePolicy policy;
    policy.trustFolder = folders.trust;
    tolvane::RefreshFolderSignatures(state, folders.firmware.string(), policy, std::chrono::nanoseconds(0));
    Require(state.cataloguePresent);
    Require(state.catalogue != nullptr || !state.problem.empty());
    if (state.catalogue) {
        for (const std::string& name : state.catalogue->Names()) {
            const tolvane::ImageSignature verdict = tolvane::JudgeImageSignature(state, name, kImage);
            Require(verdict.verdict != tolvane::SignatureVerdict::Signed);
        }
    }
    const tolvane::ImageSignature unlisted = tolvane::JudgeImageSignature(state, "no such image", kImage);
    Require(unlisted.verdict != tolvane::SignatureVerdict::Signed);
    return 0;
}
