// Runs of several virtual testers at once, each behind a link paced as a
// full-speed USB HID interface: one report per millisecond each way (an
// output report waits for its frame, the reply for the next one), the same
// 30,000-byte flash module to each, every run on the lanes and the update
// station of service/: update --all of 1, 2 and 4 testers (goal: 4 take at
// most 1.3 times as long as 1), the update station of update --all --watch,
// and the bench window's "Alle aktualisieren" and "Automatisch" (its passes
// and rows, app/Bench*), each of 1, 4 and 8 testers (goal: 8 take at most
// 1.1 times as long as 1). The link sets the
// pace, not the program; the CPU time per tester does not grow with the
// number of testers.
//
// Wall time is the figure (UseRealTime); threads_per_tester counts the
// process's threads beside the main one while every pass is under way,
// divided by the testers; cpu_per_tester is the whole
// process's CPU time (every thread: one pass per tester, which also writes
// its progress lines) divided by the testers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/BenchLook.h"
#include "app/BenchPasses.h"
#include "app/BenchRows.h"
#include "cli/CliRun.h"
#include "common/LittleEndian.h"
#include "common/Pacing.h"
#include "common/SharedByte.h"
#include "device/FrameChecksum.h"
#include "service/Startup.h"
#include "service/TesterLane.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrappedHid.h"

namespace tolvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kModuleBytes = 30000;
constexpr std::uint32_t kOlderVersion = 100;
constexpr std::uint32_t kNewerVersion = 101;
constexpr auto kFrame = std::chrono::milliseconds(1);  // a full-speed interrupt endpoint's interval
// The threads are counted at a link's this many-th report: every tester's
// pass has begun by then, none has ended (a module is some 500 reports).
constexpr unsigned kReportsBeforeCount = 100;
// Bound to happen (a pass that hung), never a measure of how long it takes.
constexpr auto kBenchDeadline = std::chrono::seconds(60);
// A look finds the testers, the next reads them; a few more for one that
// was not free at once.
constexpr int kLooksToReadEveryTester = 10;

unsigned ThreadCount()
{
    std::error_code error;
    unsigned count = 0;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error)) {
        ++count;
    }
    return count;
}

// Each direction of one connection carries one report per frame.
class PacedLink : public testing::PassedConnection {
public:
    PacedLink(std::unique_ptr<HidConnection> inner, std::atomic<unsigned>& peakThreads)
        : PassedConnection(std::move(inner)), peakThreads_(peakThreads)
    {
    }

    int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
    {
        if (++reports_ == kReportsBeforeCount) {
            const unsigned now = ThreadCount();
            unsigned seen = peakThreads_.load();
            while (now > seen && !peakThreads_.compare_exchange_weak(seen, now)) {
            }
        }
        Wait(nextOut_);
        return PassedConnection::Write(report, length, timeoutMs);
    }
    int Read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override
    {
        Wait(nextIn_);
        return PassedConnection::Read(report, capacity, timeoutMs);
    }

private:
    // The report goes at the end of the next free frame of its direction.
    static void Wait(Clock::time_point& next)
    {
        const Clock::time_point start = std::max(Clock::now(), next);
        next = start + kFrame;
        std::this_thread::sleep_until(next);
    }

    Clock::time_point nextOut_{};
    Clock::time_point nextIn_{};
    unsigned reports_ = 0;
    std::atomic<unsigned>& peakThreads_;
};

class PacedBus : public testing::WrappedHid {
public:
    using WrappedHid::WrappedHid;

    // The most threads a link counted (0: none reached its count).
    unsigned PeakThreads() const { return peakThreads_.load(); }

private:
    std::unique_ptr<HidConnection> Wrap(std::unique_ptr<HidConnection> opened) override
    {
        return std::make_unique<PacedLink>(std::move(opened), peakThreads_);
    }

    std::atomic<unsigned> peakThreads_{0};
};

// A flash module's image: payload, version, checksum.
std::vector<std::uint8_t> FlashImage(std::uint32_t bytes, std::uint32_t version)
{
    std::vector<std::uint8_t> image(bytes);
    for (std::uint32_t i = 0; i < bytes; ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    AppendLittleEndianWord(image, version);
    AppendLittleEndianWord(image, FrameChecksum(image.data(), image.size()));
    return image;
}

// The testers of one run, 4711 and up, the module due on each.
std::vector<std::unique_ptr<tester::VirtualTester>> DueTesters(unsigned count)
{
    std::vector<std::unique_ptr<tester::VirtualTester>> models;
    for (unsigned i = 0; i < count; ++i) {
        models.push_back(std::make_unique<tester::VirtualTester>());
        models.back()->identity().serialNumber = 4711 + i;
        models.back()->identity().flashModules[1] = kOlderVersion;
        models.back()->RecordTranscript(false);
    }
    return models;
}

// One round's testers, each with its module due, on one paced bus. The
// members go in reverse order: the bus, then the links, then the testers.
struct PacedTesters {
    explicit PacedTesters(unsigned count) : models(DueTesters(count))
    {
        for (const std::unique_ptr<tester::VirtualTester>& model : models) {
            hid.Attach(*model);
        }
    }
    const std::vector<std::unique_ptr<tester::VirtualTester>> models;
    tester::InProcessHid hid{tester::InProcessHid::Claims::OnePerTester};
    PacedBus bus{hid};
};

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_UpdateAll(benchmark::State& state)
{
    const auto testers = static_cast<unsigned>(state.range(0));
    testing::TempFolder folder;
    folder.Write("a.bmw", FlashImage(kModuleBytes, kNewerVersion));
    cli::CliSystem system;
    system.settingsFile = folder.Path() / "no-settings.INI";
    system.currentFolder = folder.Path().string();
    system.out = [](std::string_view) {};
    system.err = [](std::string_view) {};
    system.run.pacer = [](Milliseconds) {};  // the worker's own pauses are not the link's
    const std::vector<std::string> arguments = {"--folder", folder.Path().string(), "-q", "update", "--all"};

    double cpuSeconds = 0;
    unsigned peakThreads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PacedTesters round(testers);
        system.backend = &round.bus;
        state.ResumeTiming();

        const double cpuBefore = ProcessCpuSeconds();
        const int status = cli::RunCli(arguments, system);
        cpuSeconds += ProcessCpuSeconds() - cpuBefore;
        peakThreads = std::max(peakThreads, round.bus.PeakThreads());
        if (status != cli::kExitDone) {
            state.SkipWithError("update --all did not end well");
            return;
        }
    }
    state.counters["testers"] = testers;
    state.counters["threads_per_tester"] =
        static_cast<double>(peakThreads > 0 ? peakThreads - 1 : 0) / static_cast<double>(testers);
    state.counters["cpu_per_tester"] =
        benchmark::Counter(cpuSeconds / testers, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UpdateAll)->Arg(1)->Arg(2)->Arg(4)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// update --all --watch, the update station, through the same paced links: 1,
// 4 and 8 testers there at its start, from its start until every tester's
// result line is out and the stop that follows has ended it. The station's
// look at the bus (300 ms) is taken kLookDivisor times faster, so the stop
// is seen soon after the last result whatever the count; the passes' own
// pauses are not the link's, as above.
constexpr int kLookDivisor = 30;

void FastLooks(Milliseconds pause)
{
    if (pause >= kCyclePause) {
        std::this_thread::sleep_for(pause / kLookDivisor);
    }
}

void BM_UpdateStation(benchmark::State& state)
{
    const auto testers = static_cast<unsigned>(state.range(0));
    testing::TempFolder folder;
    folder.Write("a.bmw", FlashImage(kModuleBytes, kNewerVersion));
    SharedByte keepRunning;
    std::atomic<unsigned> results{0};
    cli::CliSystem system;
    system.settingsFile = folder.Path() / "no-settings.INI";
    system.currentFolder = folder.Path().string();
    system.keepRunning = &keepRunning;
    system.out = [&](std::string_view text) {
        if (text.starts_with("result") && ++results == testers) {
            keepRunning.Clear();  // as Ctrl-C would, once every tester has been served
        }
    };
    system.err = [](std::string_view) {};
    system.run.pacer = FastLooks;
    const std::vector<std::string> arguments = {"--folder", folder.Path().string(), "-q", "update", "--all",
                                                "--watch"};

    double cpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PacedTesters round(testers);
        system.backend = &round.bus;
        results = 0;
        state.ResumeTiming();

        const double cpuBefore = ProcessCpuSeconds();
        const int status = cli::RunCli(arguments, system);
        cpuSeconds += ProcessCpuSeconds() - cpuBefore;
        if (status != cli::kExitDone || results != testers) {
            state.SkipWithError("the station did not serve every tester once");
            return;
        }
    }
    state.counters["testers"] = testers;
    state.counters["cpu_per_tester"] =
        benchmark::Counter(cpuSeconds / testers, benchmark::Counter::kAvgIterations);
}
// The runs of 1, 4 and 8 testers: the median of repetitions of one run each,
// so that one run that another program's load held up moves no figure.
constexpr int kRepetitions = 5;

void OneFourEight(benchmark::internal::Benchmark* runs)
{
    runs->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
    runs->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_UpdateStation)->Apply(OneFourEight);

// The bench window's runs, without the window: its passes (app/BenchPasses)
// on its rows (app/BenchRows), the rows first filled by the bench's look at
// the bus (app/BenchLook), as the window has them when a technician presses.
// "Alle aktualisieren" is UpdateAll, "Automatisch" is Automatic ticked and,
// once every row shows its pass's result, unticked; each is timed from the
// press until every row shows its result and the passes have ended. The rows
// wake this thread as they wake the window, and it takes them as the window
// does. The links are paced as above.
enum class BenchPress { UpdateAll, Automatic };

// The rows' wakes, as the window gets them.
class RowsWake {
public:
    void operator()()
    {
        const std::lock_guard lock(mutex_);
        woken_ = true;
        wake_.notify_one();
    }
    // false: no wake within the deadline.
    bool Wait()
    {
        std::unique_lock lock(mutex_);
        const bool woken = wake_.wait_for(lock, kBenchDeadline, [this] { return woken_; });
        woken_ = false;
        return woken;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
};

bool EveryRowEndedWell(const std::vector<BenchTester>& rows, unsigned testers)
{
    return rows.size() == testers && std::all_of(rows.begin(), rows.end(), [](const BenchTester& row) {
               return row.facts.last && row.facts.last->endedWell;
           });
}

void BenchRuns(benchmark::State& state, BenchPress press)
{
    const auto testers = static_cast<unsigned>(state.range(0));
    testing::TempFolder folder;
    folder.Write("a.bmw", FlashImage(kModuleBytes, kNewerVersion));
    RunContext run;
    run.pacer = FastLooks;
    FirmwareImages lookImages;
    if (!AllocateImageBuffers(lookImages, [](const std::string&) {}, run)) {
        state.SkipWithError("the image buffers could not be reserved");
        return;
    }
    LaneRecords records;
    records.folder = folder.Path() / "state";
    SharedByte keepRunning;
    keepRunning.Raise();

    double cpuSeconds = 0;
    const char* failure = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        PacedTesters round(testers);
        RowsWake wake;
        BenchRows rows([&wake] { wake(); });
        BenchLook look(round.bus, run, keepRunning, rows, lookImages);
        look.UseFolder(folder.Path().string());
        for (int i = 0; i < kLooksToReadEveryTester && rows.DueKeys().size() < testers; ++i) {
            look.Look(BenchLook::Passes::None);
        }
        if (rows.DueKeys().size() < testers) {
            failure = "the bench's look did not find the module due on every tester";
            break;
        }
        rows.Take();
        BenchPasses passes(round.bus, run, rows, records);
        state.ResumeTiming();

        const double cpuBefore = ProcessCpuSeconds();
        const std::string shown = folder.Path().string();
        if (!(press == BenchPress::UpdateAll ? passes.UpdateAll(shown) : passes.Automatic(true, shown))) {
            failure = "the passes did not start";
            break;
        }
        bool ended = false;
        while (!ended && wake.Wait()) {
            ended = EveryRowEndedWell(rows.Take().rows, testers);
        }
        press == BenchPress::UpdateAll ? passes.Stop() : static_cast<void>(passes.Automatic(false, shown));
        cpuSeconds += ProcessCpuSeconds() - cpuBefore;
        if (!ended) {
            failure = "not every row showed its pass ended well";
            break;
        }
    }
    ReleaseImageBuffers(lookImages);
    if (failure != nullptr) {
        state.SkipWithError(failure);
        return;
    }
    state.counters["testers"] = testers;
    state.counters["cpu_per_tester"] =
        benchmark::Counter(cpuSeconds / testers, benchmark::Counter::kAvgIterations);
}

void BM_BenchUpdateAll(benchmark::State& state) { BenchRuns(state, BenchPress::UpdateAll); }
void BM_BenchAutomatic(benchmark::State& state) { BenchRuns(state, BenchPress::Automatic); }
BENCHMARK(BM_BenchUpdateAll)->Apply(OneFourEight);
BENCHMARK(BM_BenchAutomatic)->Apply(OneFourEight);

} // namespace
} // namespace tolvane

BENCHMARK_MAIN();
