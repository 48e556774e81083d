// The journal's switch: the variable or the setting saying no turns it off,
// anything else leaves it on.

#include "service/JournalSwitch.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

TEST(JournalSwitch, EitherTheVariableOrTheSettingSayingNoTurnsItOff)
{
    struct Case {
        const char* variable;
        const char* setting;
        bool on;
    } const cases[] = {
        {"", "", true},          {"1", "", true},   {"yes", "on", true}, {"00", "", true},  // not a "no"
        {"0", "", false},        {"OFF", "", false}, {"", "no", false},  {"", "False", false},
        {"1", "0", false},  // either one is enough
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JournalSwitchedOn(c.variable, c.setting), c.on) << c.variable << " | " << c.setting;
    }
}

TEST(JournalSwitch, ReadsTheSettingFromTheHistorySectionAndTheVariable)
{
    testing::TempFolder folder;
    const auto settings = folder.Write("tolvane.INI", "[paths]\nJournal=0\n[History]\n journal = on \n");
    unsetenv(kJournalVariable);
    EXPECT_TRUE(JournalSwitchedOn(settings));
    folder.Write("tolvane.INI", "[history]\nJournal=off\n");
    EXPECT_FALSE(JournalSwitchedOn(settings));
    EXPECT_TRUE(JournalSwitchedOn(folder.Path() / "missing.INI"));
    setenv(kJournalVariable, "0", 1);
    EXPECT_FALSE(JournalSwitchedOn(folder.Path() / "missing.INI"));
    unsetenv(kJournalVariable);
}

} // namespace
} // namespace tolvane
