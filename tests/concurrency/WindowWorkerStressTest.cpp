// The window and the worker together, as the program runs them: the real
// service cycle with every product job on the worker thread against an
// in-process tester, and on this (the window's) thread the 100 ms timer tick,
// the close handshake and the window operations that the worker carries over
// and waits for. The technician asks for updates, log downloads and reports,
// replaces image files meanwhile and closes the window at different moments.
// Runs under ThreadSanitizer in CI: a data race fails the run there.
//
// Nothing here counts on the machine's speed: the close waits for the work it
// expects to see, with a generous deadline, however few rounds that takes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/JournalSwitch.h"
#include "service/ServiceCycle.h"
#include "app/WindowTick.h"
#include "common/Pacing.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "device/HidBackend.h"
#include "firmware/ImageSlotTable.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/RecordingControls.h"
#include "tests/support/RecordingObserver.h"

namespace tolvane {
namespace {

using testing::Bytes;

// A panel whose window operations run on the window thread: the worker queues
// each one and waits for its answer, the window runs the queue between ticks.
// Once the dialog has ended, whatever is queued or asked later is answered at
// once with a default, so the worker never waits on a window that is gone.
class WindowThreadPanel : public CPanelData {
public:
    explicit WindowThreadPanel(RunContext& run) : CPanelData(run) {}
    // The lists' selections are stored, as the window stores them, so the
    // worker reads them without a round trip.
    void SelectFlash(int index) override
    {
        Ask<int>([this, index] {
            StoreSelections(ModuleSelection(), index);
            return flashSelection_ = index;
        }, 0);
    }
    void EnableButton(JobButton button, bool enable) override
    {
        Ask<int>([this, button, enable] {
            enabled_[static_cast<int>(button)] = enable;
            return 0;
        }, 0);
    }
    void ShowMessage(const std::string& text, const std::string&) override
    {
        Ask<int>([this, text] {
            messages.push_back(text);  // the technician closes the box at once
            return 0;
        }, 0);
    }
    void OpenInViewer(const std::string& path) override
    {
        Ask<int>([this, path] {
            opened.push_back(path);
            return 0;
        }, 0);
    }

    // Window thread: runs what the worker has asked for so far.
    void Pump() { RunQueued(true); }
    // Window thread, once the dialog has ended.
    void Shutdown() { RunQueued(false, true); }

    // Window thread only (and the test after the worker has ended).
    std::vector<std::string> messages;
    std::vector<std::string> opened;

private:
    using Call = std::function<void(bool run)>;

    template <class Result>
    Result Ask(std::function<Result()> operation, Result fallback)
    {
        auto answer = std::make_shared<std::promise<Result>>();
        std::future<Result> future = answer->get_future();
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                return fallback;
            }
            queue_.push_back([answer, operation = std::move(operation), fallback](bool run) {
                answer->set_value(run ? operation() : fallback);
            });
        }
        return future.get();
    }

    void RunQueued(bool run, bool close = false)
    {
        std::deque<Call> calls;
        {
            std::lock_guard lock(mutex_);
            closed_ = closed_ || close;
            calls.swap(queue_);
        }
        for (Call& call : calls) {
            call(run);
        }
    }

    std::mutex mutex_;  // guards queue_ and closed_
    std::deque<Call> queue_;
    bool closed_ = false;
    int flashSelection_ = 0;
    bool enabled_[3] = {};
};

constexpr std::uint32_t kSlotCapacity = 16384;
constexpr std::size_t kPayload = 3000;  // 50 data frames per image
constexpr std::uint32_t kFirstFileVersion = 150;
constexpr unsigned kFlashModule = 0;
// How long the window waits for the work it expects before it fails the test.
constexpr auto kDeadline = std::chrono::seconds(120);

// The in-process tester behind a lock: the worker talks to it through this
// backend, and the window thread may read the tester's record under the same
// lock while the worker runs.
class LockedConnection : public HidConnection {
public:
    LockedConnection(std::unique_ptr<HidConnection> inner, std::mutex& mutex) : inner_(std::move(inner)), mutex_(mutex) {}
    ~LockedConnection() override
    {
        std::lock_guard lock(mutex_);
        inner_.reset();
    }
    int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
    {
        std::lock_guard lock(mutex_);
        return inner_->Write(report, length, timeoutMs);
    }
    int Read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override
    {
        std::lock_guard lock(mutex_);
        return inner_->Read(report, capacity, timeoutMs);
    }
    void DrainInput() override
    {
        std::lock_guard lock(mutex_);
        inner_->DrainInput();
    }
    int LastError() const override
    {
        std::lock_guard lock(mutex_);
        return inner_->LastError();
    }

private:
    std::unique_ptr<HidConnection> inner_;
    std::mutex& mutex_;
};

class LockedHid : public HidBackend {
public:
    LockedHid(HidBackend& inner, std::mutex& mutex) : inner_(inner), mutex_(mutex) {}
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        std::lock_guard lock(mutex_);
        return inner_.Enumerate(vendorId, productId);
    }
    std::unique_ptr<HidConnection> Open(const std::string& path, int* error) override
    {
        std::unique_ptr<HidConnection> connection;
        {
            std::lock_guard lock(mutex_);
            connection = inner_.Open(path, error);
        }
        return connection ? std::make_unique<LockedConnection>(std::move(connection), mutex_) : nullptr;
    }

private:
    HidBackend& inner_;
    std::mutex& mutex_;
};

Bytes ReportTextRecord(const std::string& body)
{
    constexpr std::size_t kHeader = 6;
    Bytes record(kHeader + body.size(), 0);
    record[0] = kHeader;
    record[1] = static_cast<std::uint8_t>(record.size());
    record[3] = 4;  // report text: kind 4, subkind 7
    record[4] = 7;
    for (std::size_t i = 0; i < body.size(); ++i) {
        record[kHeader + i] = static_cast<std::uint8_t>(body[i]);
    }
    return record;
}

class WindowWorkerStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The worker's pauses only give the window a turn.
        run_.pacer = [](Milliseconds) { std::this_thread::yield(); };
        for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
            buffers_[slot].assign(kSlotCapacity, 0);
            images.Slots[slot] = ImageSlot{};
            images.Slots[slot].buffer = buffers_[slot].data();
            images.Slots[slot].capacity = kSlotCapacity;
        }
        service_.programFolder = program_.Path().string() + "/";
        program_.Write("Template4Druckbericht.txt", Bytes{'K', 'f', 'z', '\r'});
        // The product's jobs keep their service history here, never in the user's.
        setenv("XDG_STATE_HOME", (program_.Path() / "state").c_str(), 1);
        setenv(kJournalVariable, "0", 1);

        tester_.SetCatalogFolder(firmware_.Path().string());
        tester_.SetRestartAbsence(2);
        hid_.Attach(tester_);

        WriteImages(kFirstFileVersion);
    }

    void TearDown() override
    {
        for (ImageSlot& slot : images.Slots) {
            slot = ImageSlot{};  // the test's own buffers, not the run's to release
        }
        unsetenv("XDG_STATE_HOME");
        unsetenv(kJournalVariable);
    }

    std::filesystem::path LogFile() const { return program_.Path() / "service.log"; }

    // The technician drops new image files into the folder (window thread).
    void WriteImages(std::uint32_t version)
    {
        const auto seed = static_cast<std::uint8_t>(version);
        firmware_.Write("image.boo", testing::BootloaderImage(testing::PatternPayload(kPayload, seed), version));
        firmware_.Write("image.bos", testing::BootloaderImage(testing::PatternPayload(kPayload, seed), version));
        const Bytes program = testing::ProgramImage(testing::PatternPayload(kPayload, seed + 1), {version, version});
        firmware_.Write("image.fir", program);
        firmware_.Write("image.nos", program);
        firmware_.Write("image" + std::string(kImageSlotTable[kFirstFlashSlot + kFlashModule].extension),
                        testing::FlashImage(testing::PatternPayload(kPayload, seed + 2), version));
    }

    // The first of the two log jobs is done: a report opened, or the log file
    // written (window thread).
    bool FirstLogJobSeen(const WindowThreadPanel& panel) const
    {
        return reportFirst_ ? !panel.opened.empty() : std::filesystem::exists(LogFile());
    }

    // The tester has taken a whole bootloader and program image and had its
    // log cleared, at some time in this test (window thread, worker running).
    bool TesterWorkSeen()
    {
        std::lock_guard lock(testerMutex_);
        return tester_.CompletedTransfers(tester::Target::Bootloader) > 0 &&
               tester_.CompletedTransfers(tester::Target::Program) > 0 && tester_.LogClears() > 0;
    }

    enum class Wait { Nothing, FirstLogJob, FirstLogJobAndTesterWork };

    // Opens the window, lets the technician work for at least `ticks` timer
    // ticks and until the awaited work was seen (failing after kDeadline),
    // then closes it through the handshake; returns when the worker has ended.
    void RunWindow(int ticks, bool reportFirst, Wait wait = Wait::Nothing)
    {
        // A fresh start of the program; the tester stays plugged in, with a
        // log again (a download or a report clears it).
        tester_.SetLog(ReportTextRecord("Bremsen gepr|uft\r"));
        reportFirst_ = reportFirst;
        keepRunning_.Raise();
        WindowThreadPanel panel(run_);
        panel.SetTexts([this](PanelValues& v) {
            v.m_FirmwareFolder = firmware_.Path().string();
            v.m_LogPath = LogFile().string();
            v.m_AutoMode = 1;
            v.m_BootloaderNs = 1;
        });
        testing::RecordingControls controls;
        CloseHandshake handshake(keepRunning_);
        testing::RecordingObserver observer;
        const ServiceJobs jobs = ProductJobs(service_, panel, observer);
        std::thread worker([&] { ServiceCycle(service_, panel, jobs); });
        handshake.WorkerStarted(true);

        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        std::uint32_t fileVersion = kFirstFileVersion;
        bool closeAsked = false;
        for (int tick = 0; !controls.ended; ++tick) {
            handshake.DriveControlsAndHandshake(controls, panel, session);
            panel.Pump();
            const bool workSeen =
                wait == Wait::Nothing ||
                (FirstLogJobSeen(panel) && (wait == Wait::FirstLogJob || TesterWorkSeen()));
            const bool late = !closeAsked && !workSeen && std::chrono::steady_clock::now() > deadline;
            if (late) {
                ADD_FAILURE() << "no " << (FirstLogJobSeen(panel) ? "update and log clear" : reportFirst ? "report" : "log file")
                              << " within " << kDeadline.count() << " s";
            }
            if (!closeAsked && tick >= ticks && (workSeen || late)) {
                closeAsked = true;
                EXPECT_FALSE(handshake.OnCloseAsked()) << "the worker still runs";
            } else if (!closeAsked) {
                Technician(panel, tick, fileVersion);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        panel.Shutdown();
        worker.join();
        EXPECT_EQ(keepRunning_.Load(), 1) << "the worker sets it back as its last act";
        EXPECT_TRUE(controls.timerStopped);
        transfers_ += controls.transfers;
        reportsOpened_ += panel.opened.size();
    }

    void Technician(WindowThreadPanel& panel, int tick, std::uint32_t& fileVersion)
    {
        switch (tick % 97) {
        case 10:
            WriteImages(++fileVersion);
            break;
        case 30: {
            // The controls into the members with the update boxes ticked, then "Update:".
            PanelValues values = panel.Snapshot();
            values.m_UpdateBootloader = values.m_UpdatePrograms = values.m_UpdateFlash = 1;
            values.m_AutoMode = tick % 2;
            panel.StoreFromControls(values);
            requests.update.Raise();
            break;
        }
        case 50:
            (reportFirst_ ? requests.report : requests.log).Raise();
            break;
        case 70:
            // Only after the first job is done: raised together, the download
            // could come first and clear the log the report needs.
            if (FirstLogJobSeen(panel)) {
                (reportFirst_ ? requests.log : requests.report).Raise();
            }
            break;
        default:
            break;
        }
    }

    RunContext run_;
    std::array<std::vector<std::uint8_t>, kImageSlotCount> buffers_;
    testing::ImageFolder firmware_;
    testing::ImageFolder program_;
    tester::VirtualTester tester_;
    tester::InProcessHid hid_;
    std::mutex testerMutex_;  // guards tester_ and hid_ while the worker runs
    LockedHid lockedHid_{hid_, testerMutex_};
    // The window program's run: the images above and a session on the locked bus.
    SharedByte keepRunning_;  // the window's run's stop flag
    ServiceRun service_{keepRunning_};
    TesterSession& session =
        *(service_.session = std::make_unique<TesterSession>(lockedHid_, ReplyLimits{}, keepRunning_));
    FirmwareImages& images = service_.images;
    RunRequests& requests = service_.requests;
    bool reportFirst_ = false;
    int transfers_ = 0;
    std::size_t reportsOpened_ = 0;
};

TEST_F(WindowWorkerStress, UpdatesDownloadsReportsAndClosesAtAnyMoment)
{
    // Closes right at the start, in the middle of the first jobs, and late.
    bool reportFirst = false;
    for (int ticks : {0, 3, 40}) {
        SCOPED_TRACE(ticks);
        RunWindow(ticks, reportFirst = !reportFirst);
    }
    std::filesystem::remove(LogFile());
    RunWindow(600, false, Wait::FirstLogJob);
    RunWindow(2000, true, Wait::FirstLogJobAndTesterWork);
    // Only now, with the worker gone, is the tester's record ours to read.
    EXPECT_GT(tester_.CompletedTransfers(tester::Target::Bootloader), 0u);
    EXPECT_GT(tester_.CompletedTransfers(tester::Target::Program), 0u);
    EXPECT_GT(tester_.LogClears(), 0u) << "a log download went through";
    EXPECT_TRUE(std::filesystem::exists(LogFile()));
    EXPECT_GT(reportsOpened_, 0u);
    EXPECT_GT(transfers_, 0);
}

} // namespace
} // namespace tolvane
