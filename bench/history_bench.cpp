// What keeping a service record costs the job that made it: the line appended
// to the history file (with its fsync) alone, and with the journal entry sent
// beside it; and the journal send alone.
//
// The journal here is a stand-in of our own: as root, the program first takes
// a mount namespace of its own with an empty /run/systemd, binds the journal's
// socket there and drains it from a thread. The send is the job's whole share
// (one datagram; journald's work is in its own process), and the machine's
// journal never sees a record. Without root the journal figures are skipped.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "history/HistoryJournal.h"
#include "history/RecordKeeping.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace tolvane;

constexpr const char* kJournalFolder = "/run/systemd/journal";
constexpr const char* kJournalSocket = "/run/systemd/journal/socket";
constexpr std::size_t kDatagramBytes = 65536;

// Why there is no stand-in journal; empty when there is one.
std::string g_NoJournal = "not set up";
std::atomic<unsigned long> g_Received{0};

// A journal socket in a mount namespace of our own, drained by a thread.
std::string StartStandInJournal()
{
    if (::geteuid() != 0) {
        return "needs root for a journal of its own (a private mount namespace)";
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/run/systemd", "tmpfs", 0, nullptr) != 0 || ::mkdir(kJournalFolder, 0755) != 0) {
        return std::string("cannot make a private /run/systemd: ") + std::strerror(errno);
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", kJournalSocket);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::string("cannot bind the journal socket: ") + std::strerror(errno);
    }
    std::thread([fd] {
        static char datagram[kDatagramBytes];
        while (::recv(fd, datagram, sizeof datagram, 0) >= 0) {
            g_Received.fetch_add(1, std::memory_order_relaxed);
        }
    }).detach();
    return {};
}

HistoryRecord Update()
{
    HistoryRecord record;
    record.time = "2026-12-16T11:52:24Z";
    record.job = HistoryJob::Update;
    record.serial = 4711;
    record.hwRevision = 6;
    record.before.bootloader = 250;
    record.before.modules.fill(100);
    record.before.flash.fill(100);
    record.after = record.before;
    record.after.flash[1] = 120;
    record.files = {{"flash.bmw", "/home/me/fw/demo.bmw", 6152, 819838, ""}};
    record.completed = {"flash.bmw"};
    record.outcome = "done";
    return record;
}

void BM_KeepRecord(benchmark::State& state)
{
    const bool withJournal = state.range(0) != 0;
    if (withJournal && !g_NoJournal.empty()) {
        state.SkipWithError(g_NoJournal.c_str());
        return;
    }
    testing::TempFolder folder;
    HistoryJournal journal(SendToSystemJournal);
    const HistoryRecord record = Update();
    for (auto _ : state) {
        benchmark::DoNotOptimize(KeepServiceRecord(folder.Path(), withJournal ? &journal : nullptr, record));
    }
    state.SetLabel(withJournal ? "file and journal" : "file only");
}
BENCHMARK(BM_KeepRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_JournalSend(benchmark::State& state)
{
    if (!g_NoJournal.empty()) {
        state.SkipWithError(g_NoJournal.c_str());
        return;
    }
    HistoryJournal journal(SendToSystemJournal);
    const HistoryRecord record = Update();
    const std::string line = EncodeHistoryRecord(record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(journal.Send(record, line));
    }
}
BENCHMARK(BM_JournalSend)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    g_NoJournal = StartStandInJournal();  // before any other thread: unshare wants a single thread
    if (!g_NoJournal.empty()) {
        std::fprintf(stderr, "history_bench: no journal figures: %s\n", g_NoJournal.c_str());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
