// FrameChecksum against memcpy over the same 10,000,000-byte buffer (the size
// of a flash module image, checked on every folder scan), in one run, so the
// two throughputs can be compared directly.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "device/FrameChecksum.h"

namespace {

constexpr std::size_t kImageBytes = 10000000;

const std::vector<std::uint8_t>& Image()
{
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> bytes(kImageBytes);
        std::uint32_t state = 12345;
        for (auto& b : bytes) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(state >> 24);
        }
        return bytes;
    }();
    return image;
}

void BM_FrameChecksum(benchmark::State& state)
{
    const auto& image = Image();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tolvane::FrameChecksum(image.data(), image.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_FrameChecksum)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    const auto& image = Image();
    std::vector<std::uint8_t> copy(image.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
