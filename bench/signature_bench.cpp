// Signed firmware folders: verifying one signed 10 MB image as the scan does
// when it loads it (read into its buffer, checksum, SHA-256 and signature)
// beside sha256sum of the same file, in the same run (goal: at most 1.2
// times); and the scan of an unchanged signed folder of 15 full-size images
// beside a naive scan that verifies every image again each turn (goal: at
// most 1 %). Prints both ratios.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/PanelData.h"
#include "service/Startup.h"
#include "common/LittleEndian.h"
#include "device/FrameChecksum.h"
#include "firmware/FolderScan.h"
#include "firmware/ImageSlotTable.h"
#include "firmware/SignatureCatalogue.h"
#include "tester/demo/DemoSigning.h"
#include "bench/BenchParts.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace {

using namespace tolvane;

using bench::BenchPanel;
using bench::FullSizeImage;

void Fail(const std::string& what)
{
    std::fprintf(stderr, "signature_bench: %s\n", what.c_str());
    std::exit(EXIT_FAILURE);
}

// A folder of the given slots' full-size images, signed by a vendor whose
// certificate is the trust folder's, with the buffers loaded once.
struct SignedFolder {
    explicit SignedFolder(const std::vector<std::size_t>& slots)
    {
        const demo::DemoCertificate vendor = demo::MakeDemoCertificate("Bench Vendor");
        if (!vendor.error.empty()) {
            Fail(vendor.error);
        }
        std::vector<std::vector<std::uint8_t>> contents;
        std::vector<std::string> names;
        for (const std::size_t slot : slots) {
            contents.push_back(FullSizeImage(kImageSlotTable[slot], static_cast<std::uint32_t>(slot + 1)));
            names.push_back("image" + std::string(kImageSlotTable[slot].extension));
            folder.Write(names.back(), contents.back());
        }
        std::vector<CatalogueImage> images;
        for (std::size_t i = 0; i < names.size(); ++i) {
            images.push_back({names[i], contents[i]});
        }
        const SignedCatalogue catalogue = SignCatalogue(images, vendor.certificatePem, vendor.keyPem);
        if (!catalogue.problem.empty()) {
            Fail(catalogue.problem);
        }
        folder.Write(kCatalogueFileName, catalogue.bytes);
        trust.Write("vendor.pem", vendor.certificatePem);
        run.signatures.trustFolder = trust.Path();
        // The files were written a moment ago; in use they have lain there
        // longer than the settle time.
        run.fileSettleTime = std::chrono::nanoseconds{0};
        if (!AllocateImageBuffers(this->images, [](const std::string& text) { Fail(text); }, run)) {
            Fail("no image buffers");
        }
        panel.SetText(&PanelValues::m_FirmwareFolder, folder.Path().string());
        Scan();
        for (const std::size_t slot : slots) {
            if (!this->images.Slots[slot].holdsValidImage) {
                Fail("slot " + std::to_string(slot) + " is not signed");
            }
        }
        firstFile = folder.File(names.front());
    }
    ~SignedFolder() { ReleaseImageBuffers(images); }

    void Scan() { ScanFirmwareFolder(images, 0, panel.FirmwareFolder(), panel); }

    // As if every image had been read for the first time: loaded, summed and verified again.
    void Forget()
    {
        for (ImageSlot& slot : images.Slots) {
            slot.ImageTag = 0;
            slot.fileIdentityKnown = false;
            slot.verdictKnown = false;
            slot.signature.known = false;
        }
    }

    tolvane::testing::TempFolder folder;
    tolvane::testing::TempFolder trust;
    RunContext run;
    BenchPanel panel{run};
    FirmwareImages images;
    std::string firstFile;
};

SignedFolder& OneImage()
{
    static SignedFolder folder({kFirstFlashSlot});
    return folder;
}

SignedFolder& WholeFolder()
{
    static SignedFolder folder([] {
        std::vector<std::size_t> slots;
        for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
            slots.push_back(slot);
        }
        return slots;
    }());
    return folder;
}

void BM_VerifySignedImage(benchmark::State& state)
{
    SignedFolder& setup = OneImage();
    for (auto _ : state) {
        setup.Forget();
        setup.Scan();
    }
    if (!setup.images.Slots[kFirstFlashSlot].holdsValidImage) {
        state.SkipWithError("the image was not verified");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFlashCapacity);
}
BENCHMARK(BM_VerifySignedImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// sha256sum of the same file, started as a shell would, output thrown away.
void BM_Sha256sum(benchmark::State& state)
{
    SignedFolder& setup = OneImage();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "sha256sum";
    std::vector<char*> argv{program.data(), setup.firstFile.data(), nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        if (posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0 ||
            ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sha256sum failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFlashCapacity);
}
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SignedScan(benchmark::State& state)
{
    SignedFolder& setup = WholeFolder();
    for (auto _ : state) {
        setup.Scan();
    }
}
BENCHMARK(BM_SignedScan)->Unit(benchmark::kMicrosecond);

void BM_NaiveSignedScan(benchmark::State& state)
{
    SignedFolder& setup = WholeFolder();
    for (auto _ : state) {
        for (ImageSlot& slot : setup.images.Slots) {
            slot.verdictKnown = false;
            slot.signature.known = false;
        }
        setup.Scan();
    }
}
BENCHMARK(BM_NaiveSignedScan)->Unit(benchmark::kMicrosecond);

class RatioReporter : public bench::CostReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        Cost verify;
        Cost sum;
        if (Both("BM_VerifySignedImage", "BM_Sha256sum", verify, sum)) {
            std::printf("verify a signed 10 MB image %.2f ms, sha256sum %.2f ms: %.2f times (goal <= 1.2)\n",
                        verify.wall, sum.wall, verify.wall / sum.wall);
        }
        Cost scan;
        Cost naive;
        if (Both("BM_SignedScan", "BM_NaiveSignedScan", scan, naive)) {
            std::printf("CPU time: signed scan %.1f us, naive %.1f us: %.3f %% of naive (goal <= 1 %%)\n", scan.cpu,
                        naive.cpu, 100.0 * scan.cpu / naive.cpu);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return bench::RunBenchmarks(argc, argv, reporter);
}
