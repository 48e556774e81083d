// Service report text from a 1 MB and a 4 MB log whose text records are dense
// with CRs, "|a"-style umlaut forms, umlaut bytes and tildes. The replacement
// passes must stay linear: the 4 MB report should take at most 5x the 1 MB one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "servicelog/ReportText.h"

namespace {

constexpr std::size_t kMegabyte = 1'000'000;
constexpr std::uint8_t kHeaderLength = 6;
constexpr std::size_t kBodyLength = 250;

// Text records laid end to end up to the given size; every body is made of
// pieces that each trigger at least one replacement.
std::vector<std::uint8_t> DenseLog(std::size_t size)
{
    static const std::string pieces[] = {"\r", "|a", "|O", "\xE1", "\xCF", "~", "|u", "\xF5", "x|", "\r\r"};
    std::string body;
    for (std::size_t i = 0; body.size() < kBodyLength; ++i) body += pieces[i % std::size(pieces)];
    body.resize(kBodyLength);
    const std::size_t recordLength = kHeaderLength + body.size();

    std::vector<std::uint8_t> log;
    log.reserve(size);
    while (log.size() + recordLength <= size) {
        log.push_back(kHeaderLength);
        log.push_back(static_cast<std::uint8_t>(recordLength & 0xFF));
        log.push_back(static_cast<std::uint8_t>(recordLength >> 8));
        log.push_back(4);  // report text kind
        log.push_back(7);  // report text subkind
        log.push_back(0);
        log.insert(log.end(), body.begin(), body.end());
    }
    return log;
}

void BM_ReportText(benchmark::State& state)
{
    const std::vector<std::uint8_t> log = DenseLog(static_cast<std::size_t>(state.range(0)) * kMegabyte);
    const std::string templateText = "Werkstatt M|uller\r\nStra~e 1\r\n";
    for (auto _ : state) {
        auto text = tolvane::BuildReportText("16.12.2026    01:30:26\r\r\r", templateText, log, [] { return true; });
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(BM_ReportText)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Keeps the console output and remembers the time per iteration of each run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const double iterations = static_cast<double>(run.iterations);
                seconds[run.run_name.args] = {run.real_accumulated_time / iterations,
                                              run.cpu_accumulated_time / iterations};
            }
        }
    }
    struct Times {
        double real;
        double cpu;
    };
    std::map<std::string, Times> seconds;  // by argument ("1", "4")
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.seconds.count("1") != 0 && reporter.seconds.count("4") != 0) {
        const RatioReporter::Times one = reporter.seconds["1"];
        const RatioReporter::Times four = reporter.seconds["4"];
        std::printf("report 1 MB: %.3f ms, report 4 MB: %.3f ms, ratio 4 MB / 1 MB: %.2f (goal <= 5)\n",
                    one.real * 1e3, four.real * 1e3, four.real / one.real);
        // On a shared machine the CPU times are the steadier measure.
        std::printf("CPU time: 1 MB %.3f ms, 4 MB %.3f ms, ratio %.2f\n", one.cpu * 1e3, four.cpu * 1e3,
                    four.cpu / one.cpu);
    }
    return 0;
}
