// The tester a window serves: without a selector the first free one, held on
// to by its port while it is away in a restart; with a selector only the
// tester that answers to it, waited for while none does; a serial that no USB
// descriptor carries found by asking each free tester once.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cstdlib>

#include "common/SharedByte.h"
#include "common/XdgFolders.h"
#include "device/Commands.h"
#include "history/HistoryFile.h"
#include "service/JournalSwitch.h"
#include "service/ServiceCycle.h"
#include "service/ServiceRun.h"
#include "service/Startup.h"
#include "status/ConnectionPoll.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/FakePanel.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/RecordingObserver.h"
#include "tests/support/WrappedHid.h"

namespace tolvane {
namespace {

using testing::FakePanel;
using tester::InProcessHid;
using tester::VirtualTester;

// A bench as sysfs shows it: the N-th tester attached sits on port 1-(N+2)
// and its USB descriptor carries its serial.
class BenchHid : public testing::WrappedHid {
public:
    explicit BenchHid(InProcessHid& bus) : WrappedHid(bus) {}

    std::map<std::string, std::string> usbSerials;  // by node

    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        std::vector<HidInterfaceInfo> listed = WrappedHid::Enumerate(vendorId, productId);
        for (HidInterfaceInfo& info : listed) {
            const std::string index = info.path.substr(info.path.find(':') + 1);
            info.port = "1-" + std::to_string(std::stoi(index) + 2);
            if (const auto serial = usbSerials.find(info.path); serial != usbSerials.end()) {
                info.usbSerial = serial->second;
            }
        }
        return listed;
    }

protected:
    std::unique_ptr<HidConnection> Wrap(std::unique_ptr<HidConnection> opened) override { return opened; }
};

class ServedTesterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        running.Raise();
        for (std::size_t i = 0; i < testers.size(); ++i) {
            Put(testers[i], 4711 + static_cast<std::uint32_t>(i));
        }
    }

    // withUsbSerial: its USB descriptor carries the serial (else it has none).
    void Put(VirtualTester& tester, std::uint32_t serial, bool withUsbSerial = true)
    {
        tester.identity().serialNumber = serial;
        const std::string node = "inprocess:" + std::to_string(attached++);
        if (withUsbSerial) {
            bench.usbSerials[node] = std::to_string(serial);
        }
        bus.Attach(tester);
    }

    // The window's run on the bench, started for this selector.
    void Start(const std::optional<std::string>& selector)
    {
        service.session = std::make_unique<TesterSession>(bench, ReplyLimits{}, running);
        if (selector) {
            service.tester = ParseTesterSelector(*selector);
            ASSERT_TRUE(service.tester) << *selector;
        }
        jobs = ProductJobs(service, panel, observer);
    }

    // One poll of the window's cycle; the serial of the tester it holds then.
    std::string CyclePoll()
    {
        jobs.PollConnection(panel);
        return service.session->Connected.IsRaised() ? service.session->Identity.serial : "none";
    }

    InProcessHid bus{InProcessHid::Claims::OnePerTester};
    BenchHid bench{bus};
    std::array<VirtualTester, 2> testers;
    std::size_t attached = 0;
    SharedByte running;
    FakePanel panel;
    ServiceRun service{running};
    testing::RecordingObserver observer;
    ServiceJobs jobs;
};

TEST_F(ServedTesterTest, WithoutASelectorTheFirstFreeOneIsKeptThroughARestart)
{
    std::optional<CHidDevice> other(std::in_place, bench);  // another window holds the first tester
    ASSERT_TRUE(other->FindDevice());
    Start(std::nullopt);
    EXPECT_EQ(CyclePoll(), "4712");
    other.reset();  // and lets go of it

    // Away in a restart, waited for by the update pass's own polls: the free
    // tester 4711 is never taken in its place.
    testers[1].Unplug();
    EXPECT_EQ(PollConnection(*service.session, panel), PollResult::Absent);
    EXPECT_EQ(bus.TimesOpened(testers[0]), 1u);  // by the other window only
    testers[1].Replug();
    EXPECT_EQ(PollConnection(*service.session, panel), PollResult::Connected);
    EXPECT_EQ(CyclePoll(), "4712");

    // Gone for good: once the cycle has seen it gone, the first free one.
    testers[1].Unplug();
    EXPECT_EQ(CyclePoll(), "none");
    EXPECT_EQ(CyclePoll(), "4711");
}

struct SelectorCase {
    const char* selector;
    const char* held;  // the tester the window holds then
};

class ServedBySelector : public ServedTesterTest, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(ServedBySelector, TakesOnlyTheTesterItNames)
{
    Start(GetParam().selector);
    EXPECT_EQ(CyclePoll(), GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(Selectors, ServedBySelector,
                         ::testing::Values(SelectorCase{"4712", "4712"},         // by the descriptor's serial
                                           SelectorCase{"04711", "4711"},        // the serial's own grammar
                                           SelectorCase{"@1-3", "4712"},         // by its port
                                           SelectorCase{"@1-9", "none"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(ServedTesterTest, ASelectorThatNamesNoneWaitsForItsTester)
{
    Start("@1-4");  // the port the next tester attached comes to
    EXPECT_EQ(CyclePoll(), "none");
    EXPECT_EQ(CyclePoll(), "none");
    for (const VirtualTester& tester : testers) {
        EXPECT_EQ(bus.TimesOpened(tester), 0u) << "a tester it does not name was opened";
    }
    EXPECT_EQ(PollConnection(*service.session, panel), PollResult::Absent);

    VirtualTester wanted;
    Put(wanted, 4799);
    EXPECT_EQ(CyclePoll(), "4799");
    // Gone again: the others stay untouched while it is waited for.
    ASSERT_EQ(bus.TimesOpened(wanted), 1u);
    wanted.Unplug();
    EXPECT_EQ(CyclePoll(), "none");
    EXPECT_EQ(CyclePoll(), "none");
    for (const VirtualTester& tester : testers) {
        EXPECT_EQ(bus.TimesOpened(tester), 0u);
    }
}

TEST_F(ServedTesterTest, ASerialNoDescriptorCarriesIsAskedOfEachFreeTesterOnce)
{
    bench.usbSerials.clear();
    std::optional<CHidDevice> other(std::in_place, bench);  // another window holds the first tester
    ASSERT_TRUE(other->FindDevice());
    Start("4799");
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_EQ(CyclePoll(), "none");
    }
    EXPECT_EQ(testers[0].CommandCount(command::ReadSerialNumber), 0u) << "a held tester was asked";
    EXPECT_EQ(testers[1].CommandCount(command::ReadSerialNumber), 1u);

    // The held one is let go: asked once, too; then the one named comes.
    other.reset();
    EXPECT_EQ(CyclePoll(), "none");
    EXPECT_EQ(testers[0].CommandCount(command::ReadSerialNumber), 1u);
    VirtualTester wanted;
    Put(wanted, 4799, false);
    EXPECT_EQ(CyclePoll(), "4799");
    EXPECT_EQ(testers[1].CommandCount(command::ReadSerialNumber), 1u);
}

TEST_F(ServedTesterTest, ATesterWhoseOwnSerialDiffersFromItsDescriptorIsLetGoBeforeAnyJob)
{
    bench.usbSerials["inprocess:1"] = "4799";  // the descriptor of 4712 says 4799
    Start("4799");
    EXPECT_EQ(CyclePoll(), "none");
    EXPECT_EQ(service.session->HwRevision.Load(), 0u) << "the cycle would run its jobs on it";
    CHidDevice other(bench);
    other.Serve({"inprocess:1", "1-3"});
    EXPECT_TRUE(other.FindDevice()) << "it was not let go";
    EXPECT_EQ(CyclePoll(), "none");

    VirtualTester wanted;
    Put(wanted, 4799, false);
    EXPECT_EQ(CyclePoll(), "4799");
    EXPECT_EQ(testers[1].CommandCount(command::ReadSerialNumber), 1u) << "asked again";
}

// A plain window in Auto mode whose tester restarts after its bootloader and
// stays away past the wait, while the other tester is free: the program due
// after it is not sent to the free tester, the pass ends as failed, not back
// after its restart, and the one record names the tester that got the
// bootloader.
TEST_F(ServedTesterTest, APassWhoseTesterDoesNotComeBackEndsFailedAndTouchesNoOther)
{
    constexpr std::uint32_t kNewerBootloader = 260;  // the testers have 250
    constexpr std::uint32_t kNewerProgram = 131;     // the testers have 100
    constexpr unsigned kNeverBack = 100000;          // discovery polls away
    testing::TempFolder state;
    testing::ImageFolder firmware;
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    setenv(kJournalVariable, "0", 1);
    const testing::Bytes bootloader = testing::BootloaderImage(testing::PatternPayload(600, 1), kNewerBootloader);
    firmware.Write("image.boo", bootloader);
    firmware.Write("image.bos", bootloader);
    // The program is due after the bootloader: the pass goes on after the
    // restart wait and finds its tester gone.
    const testing::Bytes program = testing::ProgramImage(testing::PatternPayload(600, 2), {kNewerProgram, kNewerProgram});
    firmware.Write("image.fir", program);
    firmware.Write("image.nos", program);
    testers[0].SetRestartAbsence(kNeverBack);
    panel.Run().pacer = [](Milliseconds) {};
    panel.SetTexts([&](PanelValues& v) {
        v.m_FirmwareFolder = firmware.Path().string();
        v.m_AutoMode = 1;
        v.m_BootloaderNs = 1;
    });
    ASSERT_TRUE(AllocateImageBuffers(service.images, nullptr, panel.Run()));
    Start(std::nullopt);

    jobs.ResetIdentity(panel);
    EXPECT_EQ(CyclePoll(), "4711");
    jobs.ScanFirmwareFolder(panel);
    jobs.RunUpdatePass(panel);

    ASSERT_EQ(observer.passes.size(), 1u);
    EXPECT_EQ(observer.passes[0].end, UpdateEnd::Failed);
    EXPECT_EQ(observer.passes[0].fault, UpdateFault::NotBackAfterRestart);
    EXPECT_EQ(testers[0].CompletedTransfers(tester::Target::Bootloader), 1u);
    EXPECT_EQ(bus.TimesOpened(testers[1]), 0u) << "the free tester was taken in its place";
    const HistoryLines history = ReadHistoryLines(state.Path() / kProgramFolderName);
    ASSERT_EQ(history.lines.size(), 1u);
    const std::optional<HistoryRecord> record = DecodeHistoryRecord(history.lines[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->serial, 4711);
    EXPECT_EQ(record->outcome, "failed") << history.lines[0];
    unsetenv("XDG_STATE_HOME");
    unsetenv(kJournalVariable);
}

} // namespace
} // namespace tolvane
