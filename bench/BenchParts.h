#pragma once
// What the folder benchmarks share: a panel that answers every question at
// once, full-size valid images, and a console reporter that keeps each
// benchmark's cost so that a program can print its ratios at the end.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/PanelData.h"
#include "common/LittleEndian.h"
#include "device/FrameChecksum.h"
#include "firmware/ImageSlotTable.h"

namespace tolvane::bench {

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
inline std::vector<std::uint8_t> FullSizeImage(const ImageSlotSpec& entry, std::uint32_t seed)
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

// Prints as usual and keeps each benchmark's wall and CPU time (one run, or
// the median of repetitions) for Finalize to compare.
class CostReporter : public benchmark::ConsoleReporter {
public:
    struct Cost {
        double wall = 0;
        double cpu = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0) || median) {
                costs_[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

protected:
    // Both costs known, the second not zero.
    bool Both(const std::string& first, const std::string& second, Cost& a, Cost& b) const
    {
        const auto one = costs_.find(first);
        const auto two = costs_.find(second);
        if (one == costs_.end() || two == costs_.end() || two->second.wall <= 0 || two->second.cpu <= 0) {
            return false;
        }
        a = one->second;
        b = two->second;
        return true;
    }

private:
    std::map<std::string, Cost> costs_;
};

// main() of a benchmark program with its reporter.
inline int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace tolvane::bench
