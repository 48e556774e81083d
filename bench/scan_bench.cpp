// The firmware folder scan over 15 unchanged full-size images (111156768
// bytes), as it runs every 300 ms, beside a naive scan that sums every image's
// checksum again each time, in the same run. Goal: the real scan costs at most
// 1 % of the naive one. Prints both costs and their ratio.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/PanelData.h"
#include "service/Startup.h"
#include "common/LittleEndian.h"
#include "device/FrameChecksum.h"
#include "firmware/FolderScan.h"
#include "firmware/ImageSlotTable.h"
#include "firmware/LoadImageFile.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace tolvane;

class BenchPanel : public CPanelData {
public:
    explicit BenchPanel(RunContext& run) : CPanelData(run) {}
    int ModuleSelection() const override { return 0; }
    int FlashSelection() const override { return 0; }
    void SelectFlash(int) override {}
    void EnableButton(JobButton, bool) override {}
    void ShowMessage(const std::string&, const std::string&) override {}
    void OpenInViewer(const std::string&) override {}
};

// A valid image of exactly the slot's capacity: payload, trailer, checksum.
std::vector<std::uint8_t> FullSizeImage(const ImageSlotSpec& entry, std::uint32_t seed)
{
    const std::size_t trailer = ImageTrailerSize(entry.kind, 1);
    std::vector<std::uint8_t> bytes(entry.capacity - trailer);
    std::uint32_t state = seed;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    switch (entry.kind) {
    case ImageKind::Bootloader:
        AppendLittleEndianWord(bytes, 131);
        AppendLittleEndianWord(bytes, 0);
        break;
    case ImageKind::Program:
        AppendLittleEndianWord(bytes, 131);  // module 0
        AppendLittleEndianWord(bytes, 1);    // count
        break;
    case ImageKind::FlashModule:
        AppendLittleEndianWord(bytes, 131);
        break;
    }
    AppendLittleEndianWord(bytes, FrameChecksum(bytes.data(), bytes.size()));
    return bytes;
}

// The folder with its images and the buffers, made once for both benchmarks.
struct ScanSetup {
    ScanSetup()
    {
        for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
            const ImageSlotSpec& entry = kImageSlotTable[slot];
            const auto image = FullSizeImage(entry, static_cast<std::uint32_t>(slot + 1));
            folder.Write("image" + std::string(entry.extension), image);
        }
        if (!AllocateImageBuffers(images, [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); },
                                  run)) {
            std::exit(EXIT_FAILURE);
        }
        panel.SetText(&PanelValues::m_FirmwareFolder, folder.Path().string());
        // Loads every image once, as the first scan of a run does.
        ScanFirmwareFolder(images, 0, panel.FirmwareFolder(), panel);
        for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
            if (!images.Slots[slot].holdsValidImage) {
                std::fprintf(stderr, "slot %zu holds no valid image\n", slot);
                std::exit(EXIT_FAILURE);
            }
        }
    }
    ~ScanSetup() { ReleaseImageBuffers(images); }

    FirmwareImages images;
    tolvane::testing::TempFolder folder;
    RunContext run;
    BenchPanel panel{run};
};

ScanSetup& Setup()
{
    static ScanSetup setup;
    return setup;
}

void BM_RealScan(benchmark::State& state)
{
    ScanSetup& setup = Setup();
    // The images were written a moment ago; in use they have lain there for
    // longer than the settle time, which is what this measures.
    setup.run.fileSettleTime = std::chrono::nanoseconds{0};
    for (auto _ : state) {
        ScanFirmwareFolder(setup.images, 0, setup.panel.FirmwareFolder(), setup.panel);
    }
}
BENCHMARK(BM_RealScan)->Unit(benchmark::kMicrosecond);

// What the scan costs when every checksum is summed again on every turn.
void BM_NaiveScan(benchmark::State& state)
{
    ScanSetup& setup = Setup();
    for (auto _ : state) {
        for (ImageSlot& slot : setup.images.Slots) {
            slot.verdictKnown = false;
        }
        ScanFirmwareFolder(setup.images, 0, setup.panel.FirmwareFolder(), setup.panel);
    }
}
BENCHMARK(BM_NaiveScan)->Unit(benchmark::kMicrosecond);

// Prints as usual, then the real scan's cost as a share of the naive one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // One run, or the median of repetitions.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0) || median) {
                costs_[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto real = costs_.find("BM_RealScan");
        const auto naive = costs_.find("BM_NaiveScan");
        if (real != costs_.end() && naive != costs_.end() && naive->second.wall > 0 && naive->second.cpu > 0) {
            std::printf("wall time: real scan %.1f us, naive scan %.1f us: real = %.3f %% of naive\n",
                        real->second.wall, naive->second.wall, 100.0 * real->second.wall / naive->second.wall);
            std::printf("CPU time:  real scan %.1f us, naive scan %.1f us: real = %.3f %% of naive (goal <= 1 %%)\n",
                        real->second.cpu, naive->second.cpu, 100.0 * real->second.cpu / naive->second.cpu);
        }
    }

private:
    struct Cost {
        double wall = 0;
        double cpu = 0;
    };
    std::map<std::string, Cost> costs_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
