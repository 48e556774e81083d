// The identity a pass's wait for its tester keeps: the tester leaving for its
// restart or power cycle turns no field "Unbekannt" while the wait lasts; a
// field still unread when the wait ends does then.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PanelData.h"
#include "common/DisplayFormat.h"
#include "tests/support/FakePanel.h"

namespace tolvane {
namespace {

constexpr FieldText kGone[] = {{TesterField::Serial, kUnknownText}, {TesterField::BootloaderVersion, kUnknownText}};

TEST(PanelWait, TheIdentityStaysUntilTheWaitEnds)
{
    struct Case {
        const char* what;
        std::vector<TesterWaitStep> stepsAfterLeaving;  // the tester left after the first
        bool back;                                      // its refresh read the serial again, not the bootloader
        const char* serial;
        const char* bootloader;
    };
    using enum TesterWaitStep;
    const Case cases[] = {
        {"while it is away", {ForReturn}, false, "4711", "2.50"},
        {"back: its refresh shows, what it could not read is unknown", {ForReturn, Back}, true, "4712", "Unbekannt"},
        {"never back: gone", {ForReturn, Over}, false, "Unbekannt", "Unbekannt"},
        {"outside a wait: gone at once", {}, false, "Unbekannt", "Unbekannt"},
    };
    for (const Case& c : cases) {
        testing::FakePanel panel;
        panel.ShowField(TesterField::Serial, "4711");
        panel.ShowField(TesterField::BootloaderVersion, "2.50");
        if (!c.stepsAfterLeaving.empty()) {
            panel.TesterWaitIs({TesterWaitKind::Restart, ForLeaving, 30});
        }
        panel.ShowFields(kGone);
        for (const TesterWaitStep step : c.stepsAfterLeaving) {
            if (step == Back && c.back) {
                panel.ShowField(TesterField::Serial, "4712");
                panel.ShowField(TesterField::BootloaderVersion, kUnknownText);
            }
            panel.TesterWaitIs({TesterWaitKind::Restart, step, 10});
        }
        EXPECT_EQ(panel.Text(&PanelValues::m_SerialText), c.serial) << c.what;
        EXPECT_EQ(panel.Text(&PanelValues::m_BootloaderVersionText), c.bootloader) << c.what;
    }
}

} // namespace
} // namespace tolvane
