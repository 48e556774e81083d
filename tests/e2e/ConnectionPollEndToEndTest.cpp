// The connection poll through real hidapi against tolvane-tester: one poll
// reads a whole identity onto the panel, the next, with the tester gone,
// resets it.

#include <gtest/gtest.h>

#include <string>

#include "device/Commands.h"
#include "status/ConnectionPoll.h"
#include "tests/e2e/support/EndToEndFixture.h"
#include "tests/support/FakePanel.h"

namespace tolvane::testing {
namespace {

// The base fixture supplies the control link and the session; only the panel is added here.
class ConnectionPollEndToEnd : public EndToEndTest {
protected:
    FakePanel panel{run};
};

TEST_F(ConnectionPollEndToEnd, APollReadsTheFullIdentityAndAnUnplugResetsIt)
{
    control.Do("set hw-revision 2");
    control.Do("set serial 0xFFFFFFFF");
    control.Do("set bootloader 250");
    control.Do("set modules 101,102,103,104,105,106,107,108,109,110,111,112");  // two module reads
    control.Do("set flash 201,202,203,0,205,206,207,208,209,210,211,212,213");
    panel.moduleSelection = 10;
    panel.flashSelection = 3;

    PollConnection(session, panel);

    EXPECT_EQ(control.Value("codes"), "18 1 4 5 27 6");
    EXPECT_EQ(panel.Text(&PanelValues::m_StatusText), kConnectedText);
    EXPECT_EQ(panel.Text(&PanelValues::m_HwText), "4");
    EXPECT_EQ(panel.Text(&PanelValues::m_SerialText), "-1");
    EXPECT_EQ(panel.Text(&PanelValues::m_BootloaderVersionText), "2.50");
    EXPECT_EQ(panel.Text(&PanelValues::m_ModuleVersionText), "1.11");
    EXPECT_EQ(panel.Text(&PanelValues::m_FlashVersionText), "Unbekannt");  // a reported 0
    EXPECT_EQ(session.HwRevision.Load(), 4);
    EXPECT_TRUE(session.Connected.IsRaised());
    VersionSet expected;
    expected.Bootloader() = 250;
    for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
        expected.Flash(j) = j == 3 ? 0 : 201 + j;
    }
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        expected.Module(i) = i < 12 ? 101 + i : 0;
    }
    EXPECT_EQ(session.DeviceVersions.words, expected.words);

    control.Do("unplug");
    PollConnection(session, panel);

    EXPECT_EQ(panel.Text(&PanelValues::m_StatusText), "Nicht verbunden.");
    EXPECT_EQ(panel.Text(&PanelValues::m_HwText), "Unbekannt");
    EXPECT_EQ(panel.ButtonState(JobButton::Update), 0);
    EXPECT_FALSE(session.Connected.IsRaised());
    EXPECT_EQ(session.DeviceVersions.words, expected.words);
}

} // namespace
} // namespace tolvane::testing
