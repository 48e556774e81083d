// The software cost of one exchange during a flash module update: a
// 10,000,000-byte module sent by RunUpdatePass to the in-process virtual tester,
// which answers at once. Goal: <= 2 us per exchange (the whole transfer in
// <= 0.35 s), invisible beside the >= 1 ms of a full-speed USB round trip.
//
// Three more benchmarks split that cost: the data commands alone against the
// same tester (command layer + device + in-process bus + tester model), the
// data commands against a bus that only echoes (command layer + device), and
// the tester model alone.
//
// per_exchange is CPU time per request (Google Benchmark divides rate
// counters by CPU time), so other processes on the machine do not inflate it.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ImageSlot.h"
#include "common/Pacing.h"
#include "service/CycleRequests.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "device/TesterSession.h"
#include "firmware/UpdateEngine.h"
#include "status/ConnectionPoll.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/FakePanel.h"
#include "tests/support/TappedHid.h"
#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

constexpr std::uint32_t kModuleBytes = 10000000;
constexpr std::uint64_t kChunksPerModule = (kModuleBytes + kDataChunkSize - 1) / kDataChunkSize;  // 166,667

// The tester on the in-process bus, found by a first poll; pauses do not wait.
struct Bench {
    Bench()
    {
        panel.Run().pacer = [](Milliseconds) {};
        tester.RecordTranscript(false);
        hid.Attach(tester);
        running.Raise();
    }

    tester::VirtualTester tester;
    tester::InProcessHid hid;
    SharedByte running;
    RunRequests requests;
    FirmwareImages images;
    testing::FakePanel panel;
};

// One flash module of 10,000,000 bytes per pass, asked for with "Update:" and
// the flash row ticked; every request of the pass is counted: the chunks,
// SelectFlashModule, FlashEnd and the two identity refreshes between.
void RunFlashModulePasses(benchmark::State& state, HidBackend* bus)
{
    Bench bench;
    testing::TappedHid counting(bus != nullptr ? *bus : bench.hid);
    TesterSession session(counting, {}, bench.running);
    FirmwareImages& images = bench.images;

    // An empty folder for the scan inside the flash phase: it finds no file
    // and leaves the slot as the bench set it.
    testing::TempFolder folder;
    std::vector<std::uint8_t> image(kModuleBytes);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7);
    }
    ImageSlot& slot = images.Slots[kFirstFlashSlot];
    slot.buffer = image.data();
    slot.capacity = kModuleBytes;
    slot.payloadLength = kModuleBytes;
    slot.holdsValidImage = true;
    bench.panel.SetTexts([&](PanelValues& v) {
        v.m_FirmwareFolder = folder.Path();
        v.m_UpdateFlash = 1;
    });
    bench.panel.flashSelection = 0;
    PollConnection(session, bench.panel);
    if (session.Connected.Load() != 1) {
        state.SkipWithError("the tester was not found");
        return;
    }

    const std::uint64_t before = counting.requests;
    for (auto _ : state) {
        const std::uint64_t passBefore = counting.requests;
        bench.requests.update.Raise();
        RunUpdatePass(session, images, TakeCycleUpdateRequest(session, bench.requests, bench.panel), bench.panel);
        // In full, and over: the rows keep what the pass did, "Fertig" at 100.
        if (counting.requests - passBefore < kChunksPerModule || !bench.panel.PassRowsKept() ||
            bench.panel.Progress(ProgressRow::Flash) != kFullPercent) {
            state.SkipWithError("the module did not go in full");
            break;
        }
    }
    const std::uint64_t exchanges = counting.requests - before;
    images.Slots[kFirstFlashSlot] = ImageSlot{};
    state.counters["exchanges/pass"] = static_cast<double>(exchanges) / static_cast<double>(state.iterations());
    state.counters["per_exchange"] = benchmark::Counter(static_cast<double>(exchanges),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The goal: the pass against the in-process virtual tester.
void BM_FlashModulePass(benchmark::State& state) { RunFlashModulePasses(state, nullptr); }
BENCHMARK(BM_FlashModulePass)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same chunks sent straight through the command layer: what the engine
// adds is the difference to the pass above.
void BM_DataCommandsToTester(benchmark::State& state)
{
    Bench bench;
    TesterSession session(bench.hid, {}, bench.running);
    PollConnection(session, bench.panel);
    std::array<std::uint8_t, kDataChunkSize> chunk{};
    std::uint64_t chunks = 0;
    SelectFlashModule(session, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SendDataCommand(session, command::FlashData, chunk.data(), kDataChunkSize));
        // A new transfer every module, as in a pass; the tester keeps its buffer.
        if (++chunks % kChunksPerModule == 0) {
            SelectFlashModule(session, 0);
        }
    }
    state.counters["per_exchange"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DataCommandsToTester);

// A bus whose device answers every request with its echo at once.
class EchoHid : public HidBackend {
public:
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        return {{"echo", vendorId, productId, std::nullopt, std::nullopt}};
    }
    std::unique_ptr<HidConnection> Open(const std::string&, int*) override { return std::make_unique<Echo>(); }

private:
    class Echo : public HidConnection {
    public:
        int Write(const std::uint8_t* report, std::size_t length, int) override
        {
            code_ = report[kFrameCodeByte + 1];
            return static_cast<int>(length);
        }
        int Read(std::uint8_t* report, std::size_t capacity, int) override
        {
            report[kReplyEchoByte] = code_;
            return static_cast<int>(capacity < kFrameSize ? capacity : kFrameSize);
        }
        void DrainInput() override {}
        int LastError() const override { return 0; }

    private:
        std::uint8_t code_ = 0;
    };
};

void BM_DataCommandsToEcho(benchmark::State& state)
{
    EchoHid echo;
    Bench bench;
    TesterSession session(echo, {}, bench.running);
    if (!session.Device().FindDevice()) {
        state.SkipWithError("the echo device was not found");
        return;
    }
    std::array<std::uint8_t, kDataChunkSize> chunk{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(SendDataCommand(session, command::FlashData, chunk.data(), kDataChunkSize));
    }
    state.counters["per_exchange"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DataCommandsToEcho);

// The same pass against the echoing bus: the engine, command layer and device
// without the tester model's reassembly of the module.
void BM_FlashModulePassToEcho(benchmark::State& state)
{
    EchoHid echo;
    RunFlashModulePasses(state, &echo);
}
BENCHMARK(BM_FlashModulePassToEcho)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The tester model alone, taking FlashData chunks into an open transfer.
void BM_TesterModelOnly(benchmark::State& state)
{
    tester::VirtualTester tester;
    tester.RecordTranscript(false);
    tester::Frame select{};
    select[kFrameLengthByte] = 1;
    select[kFrameCodeByte] = command::SelectFlashModule;
    tester.Respond(select);
    tester::Frame data{};
    data[kFrameLengthByte] = kDataChunkSize;
    data[kFrameCodeByte] = command::FlashData;
    std::uint64_t chunks = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tester.Respond(data));
        // Keep the transfer at a realistic size: start again every module.
        if (++chunks % kChunksPerModule == 0) {
            tester.Respond(select);
        }
    }
    state.counters["per_exchange"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TesterModelOnly);

} // namespace
} // namespace tolvane

BENCHMARK_MAIN();
