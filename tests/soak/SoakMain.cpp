// The soak: the product's service cycle with every product job, on the device
// object over real hidapi, against tolvane-tester behind an emulated hidraw
// node, for thousands of cycles. Meanwhile the tester is unplugged and
// replugged, the image files are replaced with newer ones (so the automatic
// update runs again), and log downloads and reports are asked for. Prints the
// open file descriptors and the resident memory before the first cycle, after
// the warm-up (every job has run by then) and at the end; exits 1 when the
// end differs from the warm-up (any descriptor more, or memory grown by more
// than the allowance).
//
// Run by scripts/soak.sh:
//   tolvane-tester --testers 1 --poll-interval 10 -- tolvane_soak [--cycles N]

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "service/JournalSwitch.h"
#include "service/ServiceCycle.h"
#include "tests/support/RecordingObserver.h"
#include "service/ServiceRun.h"
#include "service/Startup.h"
#include "common/Pacing.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "device/HidBackend.h"
#include "firmware/FolderScan.h"
#include "firmware/ImageSlotTable.h"
#include "firmware/UpdateEngine.h"
#include "servicelog/LogDownload.h"
#include "servicelog/ServiceReport.h"
#include "status/ConnectionPoll.h"
#include "tests/e2e/support/TesterControl.h"
#include "tests/soak/SoakPanel.h"
#include "tests/support/ImageFiles.h"

namespace tolvane::soak {
namespace {

using testing::Bytes;

struct Settings {
    unsigned cycles = 10000;
    unsigned warmUp = 650;  // cycles before the reference figures are taken (tester attached then)
    unsigned unplugEvery = 300;    // the tester leaves the bus ...
    unsigned unplugFor = 5;        // ... for this many cycles
    unsigned filesEvery = 250;     // newer image files in the folder
    unsigned logEvery = 40;        // a log download
    unsigned reportEvery = 90;     // a service report
    unsigned paceDivisor = 30;     // worker pauses run this many times faster
    long memoryAllowanceKb = 1024;  // resident growth after the warm-up still counted as flat
};

constexpr int kReplyLimitMs = 300;   // a reply that does not come is given up after this
constexpr std::size_t kPayload = 4000;  // bytes of each image's payload: 67 data frames
constexpr std::uint32_t kFirstVersion = 300;  // above every version the tester starts with
constexpr unsigned kFlashModule = 0;
constexpr std::size_t kLogRecords = 40;

struct Figures {
    unsigned cycle = 0;
    long descriptors = 0;  // open descriptors other than sockets
    long sockets = 0;      // the soak's control socket and umockdev's own (see CountDescriptors)
    long residentKb = 0;
    bool connected = false;  // an open tester connection holds a descriptor of its own
};

// The product opens files and the hidraw node, never a socket. Sockets are
// counted apart: umockdev's preload library, which emulates the node inside
// this process, keeps a connection to its default ioctl handler when a node
// vanishes between the product's open and its first ioctl (a rare race with an
// unplug), and that is none of the product's doing.
void CountDescriptors(Figures& figures)
{
    constexpr std::string_view kSocket = "socket:";
    const std::string folder = "/proc/self/fd/";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) {
            continue;
        }
        char target[256] = {};
        const ssize_t length = readlink((folder + entry->d_name).c_str(), target, sizeof target - 1);
        const bool socket = length > 0 && std::string_view(target, static_cast<std::size_t>(length)).starts_with(kSocket);
        ++(socket ? figures.sockets : figures.descriptors);
    }
    closedir(dir);
}

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + std::strlen("VmRSS:"), nullptr, 10);
        }
    }
    return -1;
}

Figures Measure(const TesterSession& session, unsigned cycle)
{
    Figures figures;
    figures.cycle = cycle;
    CountDescriptors(figures);
    figures.residentKb = ResidentKb();
    figures.connected = session.Connected.IsRaised();
    return figures;
}

void Print(const char* label, const Figures& f)
{
    std::printf("soak %-8s cycle %6u  open fds %3ld (+%ld sockets)  resident %7ld kB  (tester %s)\n", label, f.cycle,
                f.descriptors, f.sockets, f.residentKb, f.connected ? "connected" : "away");
    std::fflush(stdout);
}

std::string Hex(const Bytes& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// A log of report text records and other records, as a tester keeps it.
Bytes ServiceLog(unsigned cycle)
{
    Bytes log;
    for (std::size_t i = 0; i < kLogRecords; ++i) {
        const std::string body = "Zyklus " + std::to_string(cycle) + " Pr|ufung " + std::to_string(i) + "\r";
        const bool text = i % 3 != 0;
        log.push_back(6);
        log.push_back(static_cast<std::uint8_t>(6 + body.size()));
        log.push_back(0);
        log.push_back(text ? 4 : 2);
        log.push_back(text ? 7 : 1);
        log.push_back(0);
        log.insert(log.end(), body.begin(), body.end());
    }
    return log;
}

class Soak {
public:
    Soak(const Settings& settings, testing::TesterControl& control) : settings_(settings), control_(control) {}

    ServiceRun* service = nullptr;  // the run the soak drives, set before its cycle runs

    // One step before each cycle's connection poll (worker thread = this thread).
    void BeforeCycle(const TesterSession& session)
    {
        const unsigned c = ++cycle_;
        if (c == 1) {
            Print("first", first_ = Measure(session, 0));
        } else if (c == settings_.warmUp + 1) {
            Print("start", start_ = Measure(session, c - 1));
        } else if (c % 1000 == 1) {
            Print("running", Measure(session, c - 1));
        }
        if (c > settings_.cycles) {
            service->keepRunning.Clear();  // as the close handshake would
            return;
        }
        if (c % settings_.unplugEvery == 0) {
            Control("unplug");
        } else if (c % settings_.unplugEvery == settings_.unplugFor) {
            Control("replug");
        }
        if (c % settings_.filesEvery == 0) {
            WriteImages(++version_);
        }
        if (c % settings_.logEvery == 0) {
            Control("log " + Hex(ServiceLog(c)));
            service->requests.log.Raise();
        }
        if (c % settings_.reportEvery == 0) {
            Control("log " + Hex(ServiceLog(c)));
            service->requests.report.Raise();
        }
    }

    void WriteImages(std::uint32_t version)
    {
        const auto seed = static_cast<std::uint8_t>(version);
        const Bytes boot = testing::BootloaderImage(testing::PatternPayload(kPayload, seed), version);
        const Bytes program = testing::ProgramImage(testing::PatternPayload(kPayload, seed + 1), {version, version});
        firmware_.Write("image.boo", boot);
        firmware_.Write("image.bos", boot);
        firmware_.Write("image.fir", program);
        firmware_.Write("image.nos", program);
        firmware_.Write("image" + std::string(kImageSlotTable[kFirstFlashSlot + kFlashModule].extension),
                        testing::FlashImage(testing::PatternPayload(kPayload, seed + 2), version));
    }

    void Control(const std::string& line)
    {
        const std::string answer = control_.Request(line);
        if (answer.rfind("ok", 0) != 0) {
            std::fprintf(stderr, "soak: tolvane-tester \"%.40s\" -> %s\n", line.c_str(), answer.c_str());
            ++controlErrors_;
        }
    }

    const Settings& settings_;
    testing::TesterControl& control_;
    testing::ImageFolder firmware_;
    testing::ImageFolder program_;
    unsigned cycle_ = 0;
    std::uint32_t version_ = kFirstVersion;
    unsigned controlErrors_ = 0;
    Figures first_;
    Figures start_;
};

bool ParseArguments(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const unsigned value = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        if (name == "--cycles") {
            settings.cycles = value;
        } else if (name == "--warm-up") {
            settings.warmUp = value;
        } else if (name == "--pace-divisor" && value > 0) {
            settings.paceDivisor = value;
        } else {
            return false;
        }
    }
    // Both reference points must find the tester attached (see Settings).
    const auto attached = [&](unsigned cycle) { return cycle % settings.unplugEvery >= settings.unplugFor; };
    return argc % 2 == 1 && settings.warmUp < settings.cycles && attached(settings.warmUp) &&
           attached(settings.cycles);
}

int Run(const Settings& settings)
{
    testing::TesterControl control;
    std::string error;
    if (!control.Connect(error)) {
        std::fprintf(stderr, "soak: not under tolvane-tester (%s)\n", error.c_str());
        return 2;
    }
    Soak soak(settings, control);
    control.Request("reset");
    soak.Control("set catalog " + soak.firmware_.Path().string());
    soak.Control("set restart-absence 2");
    soak.WriteImages(kFirstVersion);
    soak.program_.Write("Template4Druckbericht.txt", Bytes{'P', 'r', 'u', 'e', 'f', 'b', 'e', 'r', 'i', 'c', 'h', 't', '\r'});
    // The product's jobs keep their service history here, never in the user's
    // nor in the machine's journal.
    setenv("XDG_STATE_HOME", (soak.program_.Path() / "state").c_str(), 1);
    setenv(kJournalVariable, "0", 1);
    // Start-up as the program does it, with shortened pauses and reply limits.
    const auto show = [](const std::string& text) { std::fprintf(stderr, "soak: %s\n", text.c_str()); };
    RunContext run;
    run.pacer = [divisor = settings.paceDivisor](Milliseconds pause) { std::this_thread::sleep_for(pause / divisor); };
    run.replyLimits = {kReplyLimitMs, kReplyLimitMs};
    std::unique_ptr<HidBackend> backend = MakeHidapiBackend();
    SharedByte keepRunning;
    ServiceRun service(keepRunning);
    if (!StartRun(service, *backend, show, run)) {
        return 2;
    }
    // The report's template is the soak's own.
    service.programFolder = soak.program_.Path().string() + "/";
    soak.service = &service;
    TesterSession& session = *service.session;

    SoakPanel panel(run);
    panel.SetTexts([&](PanelValues& v) {
        v.m_FirmwareFolder = soak.firmware_.Path().string();
        v.m_LogPath = (soak.program_.Path() / "service.log").string();
        v.m_AutoMode = 1;
        v.m_BootloaderNs = 1;
    });
    // The product's jobs, with the soak's step before each connection poll.
    testing::RecordingObserver observer;
    ServiceJobs jobs = ProductJobs(service, panel, observer);
    jobs.PollConnection = [&soak, &session, poll = jobs.PollConnection](JobSink& sink) {
        soak.BeforeCycle(session);
        poll(sink);
    };

    const auto began = std::chrono::steady_clock::now();
    keepRunning.Raise();
    ServiceCycle(service, panel, jobs);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    const Figures end = Measure(session, settings.cycles);
    Print("end", end);
    std::printf("soak: %u cycles in %.0f s; tester: %s bootloader, %s program, %s flash transfers, %s log clears, "
                "%s restarts; %u reports opened, %u messages (last: \"%s\"), %u control errors\n",
                settings.cycles, seconds, control.Request("transfers bootloader").c_str(),
                control.Request("transfers program").c_str(), control.Request("transfers flash").c_str(),
                control.Request("log-clears").c_str(), control.Request("restarts").c_str(), panel.viewerOpens,
                panel.messages, panel.lastMessage.c_str(), soak.controlErrors_);

    service.session.reset();
    backend.reset();

    const bool flat = end.connected == soak.start_.connected && end.descriptors == soak.start_.descriptors &&
                      end.residentKb - soak.start_.residentKb <= settings.memoryAllowanceKb;
    std::printf("soak: descriptors %ld -> %ld (sockets %ld -> %ld), resident %ld -> %ld kB after warm-up: %s\n",
                soak.start_.descriptors, end.descriptors, soak.start_.sockets, end.sockets, soak.start_.residentKb,
                end.residentKb, flat ? "flat" : "GROWING");
    return flat && soak.controlErrors_ == 0 ? 0 : 1;
}

} // namespace
} // namespace tolvane::soak

int main(int argc, char** argv)
{
    tolvane::soak::Settings settings;
    if (!tolvane::soak::ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr, "usage: tolvane_soak [--cycles N] [--warm-up N] [--pace-divisor N]\n");
        return 2;
    }
    return tolvane::soak::Run(settings);
}
