// The update engine through real hidapi against tolvane-tester: one auto pass
// brings bootloader, program and a flash module up to date on a tester that
// restarts on RestartDevice, leaves the bus and comes back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "service/CycleRequests.h"
#include "device/Commands.h"
#include "firmware/FolderScan.h"
#include "firmware/UpdateEngine.h"
#include "status/ConnectionPoll.h"
#include "tests/e2e/support/EndToEndFixture.h"
#include "tests/support/FakePanel.h"
#include "tests/support/ImageFiles.h"

namespace tolvane::testing {
namespace {

// The largest image here is the program: 130 payload bytes plus a 72-byte trailer (16 versions,
// count and tag, 4 bytes each), 202 in all.
constexpr std::uint32_t kSlotCapacity = 4096;

class UpdateEngineEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
            // The slots keep raw pointers into these vectors, so the vectors must not be resized
            // while images is in use.
            buffers[slot].assign(kSlotCapacity, 0);
            images.Slots[slot].buffer = buffers[slot].data();
            images.Slots[slot].capacity = kSlotCapacity;
        }
    }

    void PollAndScan()
    {
        session.RefreshRequest.Raise();
        PollConnection(session, panel);
        ScanFirmwareFolder(images, session.HwRevision.Load(), panel.FirmwareFolder(), panel);
    }

    // The pass as the window runs it, from the panel's check boxes.
    void Pass() { RunUpdatePass(session, images, TakeCycleUpdateRequest(session, requests, panel), panel); }

    FakePanel panel{run};
    FirmwareImages images;
    ImageFolder folder;
    std::array<std::vector<std::uint8_t>, kImageSlotCount> buffers;
};

TEST_F(UpdateEngineEndToEnd, AutoPassUpdatesBootloaderProgramAndFlashModuleThroughARestart)
{
    control.Do("set hw-revision 4");
    control.Do("set bootloader 206");
    control.Do("set modules 100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100");
    control.Do("set flash 100");
    control.Do("set restart-absence 3");
    control.Do("set catalog " + folder.Path().string());
    const Bytes bootloader = PatternPayload(150, 1);
    const Bytes program = PatternPayload(130, 2);
    const Bytes flash = PatternPayload(130, 3);
    folder.Write("update.boo", BootloaderImage(bootloader, 207));
    folder.Write("update.fir", ProgramImage(program, std::vector<std::uint32_t>(16, 101)));
    folder.Write("update.fls", FlashImage(flash, 101));
    panel.SetTexts([&](PanelValues& v) {
        v.m_FirmwareFolder = folder.Path().string();
        v.m_AutoMode = 1;
        v.m_BootloaderNs = 1;
    });
    PollAndScan();
    ASSERT_TRUE(session.Connected.IsRaised());
    control.Do("clear-transcript");

    Pass();

    EXPECT_EQ(control.Value("received bootloader"), Hex(bootloader));
    EXPECT_EQ(control.Value("received program"), Hex(program));
    EXPECT_EQ(control.Value("received flash 0"), Hex(flash));
    EXPECT_EQ(control.Number("count 26"), 1u);  // RestartDevice
    EXPECT_EQ(control.Number("restarts"), 1u);
    // The wait saw the tester leave and come back.
    EXPECT_GE(std::count(pauses.begin(), pauses.end(), Milliseconds(300)), 2);
    EXPECT_EQ(control.Number("get bootloader"), 207u);
    EXPECT_EQ(control.Value("get flash").rfind("101", 0), 0u) << control.Value("get flash");
    EXPECT_TRUE(session.Connected.IsRaised());  // back after the restart
    EXPECT_EQ(session.DeviceVersions.Bootloader(), 207u);
    EXPECT_EQ(panel.passEndsTold, 1u);  // the pass's end, told once
    EXPECT_EQ(panel.Text(&PanelValues::m_FlashProgressText), kDoneText);

    PollAndScan();
    control.Do("clear-transcript");
    Pass();
    EXPECT_EQ(control.Number("exchanges"), 0u);
}

} // namespace
} // namespace tolvane::testing
