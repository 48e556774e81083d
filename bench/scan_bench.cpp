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
#include "bench/BenchParts.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace tolvane;

using bench::BenchPanel;
using bench::FullSizeImage;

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
class RatioReporter : public bench::CostReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        Cost real;
        Cost naive;
        if (Both("BM_RealScan", "BM_NaiveScan", real, naive)) {
            std::printf("wall time: real scan %.1f us, naive scan %.1f us: real = %.3f %% of naive\n", real.wall,
                        naive.wall, 100.0 * real.wall / naive.wall);
            std::printf("CPU time:  real scan %.1f us, naive scan %.1f us: real = %.3f %% of naive (goal <= 1 %%)\n",
                        real.cpu, naive.cpu, 100.0 * real.cpu / naive.cpu);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return bench::RunBenchmarks(argc, argv, reporter);
}
