// A bench row's state text: the running pass first, then another program's
// hold, then how this arrival's pass ended.

#include "status/BenchRow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

TEST(BenchRow, SaysTheStateOfItsTester)
{
    const TesterHolder panel{4242, "tolvane"};
    const LastPass done{true, "", "", {}, {}};
    const LastPass failed{false, "FlashData for flash.fls", "no reply in time", {}, {}};
    struct Case {
        BenchRowFacts facts;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{}, "Verbunden"},
        {{ArrivalState::Waiting, false, panel, std::nullopt, std::nullopt}, "In Benutzung: tolvane, pid 4242"},
        {{ArrivalState::Waiting, false, TesterHolder{4242, ""}, std::nullopt, std::nullopt}, "In Benutzung: pid 4242"},
        {{ArrivalState::Waiting, false, TesterHolder{}, std::nullopt, std::nullopt}, "In Benutzung"},
        {{ArrivalState::Waiting, false, TesterHolder{7, "a\nb"}, std::nullopt, std::nullopt},
         "In Benutzung: a\\nb, pid 7"},
        {{ArrivalState::Serving, false, std::nullopt, std::string("flash.bmw"), std::nullopt},
         "Aktualisiere flash.bmw \xE2\x80\xA6"},
        {{ArrivalState::Serving, false, std::nullopt, std::nullopt, std::nullopt}, "Verbunden"},
        {{ArrivalState::Serving, true, std::nullopt, std::string("bootloader"), std::nullopt}, "Tester startet neu"},
        // Its own pass holds it: that is no other program's hold.
        {{ArrivalState::Serving, false, panel, std::string("flash.bmw"), std::nullopt},
         "Aktualisiere flash.bmw \xE2\x80\xA6"},
        {{ArrivalState::Served, false, std::nullopt, std::nullopt, done}, "Fertig"},
        {{ArrivalState::Failed, false, std::nullopt, std::nullopt, failed},
         "Fehlgeschlagen: FlashData for flash.fls, no reply in time"},
        {{ArrivalState::Failed, false, std::nullopt, std::nullopt, LastPass{false, "", "the tester left", {}, {}}},
         "Fehlgeschlagen: the tester left"},
        {{ArrivalState::Failed, false, std::nullopt, std::nullopt, LastPass{}}, "Fehlgeschlagen"},
        {{ArrivalState::Failed, false, panel, std::nullopt, failed}, "In Benutzung: tolvane, pid 4242"},
        // A tester plugged in anew has no result of this arrival yet.
        {{ArrivalState::Waiting, false, std::nullopt, std::nullopt, done}, "Verbunden"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RowStateText(c.facts, Untranslated), c.expected);
    }
}

TEST(BenchRow, TheLastResultIsTranslatedWhereItIsShown)
{
    const auto shouting = [](const char* text) -> const char* {
        return std::string(text) == "Fertig" ? "DONE" : std::string(text) == "Fehlgeschlagen: {1}, {2}" ? "FAILED {2} AT {1}" : text;
    };
    EXPECT_EQ(LastPassText(LastPass{true, "", "", {}, {}}, shouting), "DONE");
    EXPECT_EQ(LastPassText(LastPass{false, "FlashEnd", "wrong echo", {}, {}}, shouting), "FAILED wrong echo AT FlashEnd");
}

} // namespace
} // namespace tolvane
