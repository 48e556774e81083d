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
    const TesterWait restart{TesterWaitKind::Restart, TesterWaitStep::ForReturn, 87};
    const TesterWait unplug{TesterWaitKind::PowerCycle, TesterWaitStep::ForLeaving, 112};
    const TesterWait plugBack{TesterWaitKind::PowerCycle, TesterWaitStep::ForReturn, 3};
    const TesterWait back{TesterWaitKind::PowerCycle, TesterWaitStep::Back, 90};
    struct Case {
        BenchRowFacts facts;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{}, "Verbunden"},
        {{ArrivalState::Waiting, std::nullopt, panel, std::nullopt, std::nullopt}, "In Benutzung: tolvane, pid 4242"},
        {{ArrivalState::Waiting, std::nullopt, TesterHolder{4242, ""}, std::nullopt, std::nullopt}, "In Benutzung: pid 4242"},
        {{ArrivalState::Waiting, std::nullopt, TesterHolder{}, std::nullopt, std::nullopt}, "In Benutzung"},
        {{ArrivalState::Waiting, std::nullopt, TesterHolder{7, "a\nb"}, std::nullopt, std::nullopt},
         "In Benutzung: a\\nb, pid 7"},
        {{ArrivalState::Serving, std::nullopt, std::nullopt, std::string("flash.bmw"), std::nullopt},
         "Aktualisiere flash.bmw \xE2\x80\xA6"},
        {{ArrivalState::Serving, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "Verbunden"},
        {{ArrivalState::Serving, restart, std::nullopt, std::string("Bootloader"), std::nullopt}, "Tester startet neu (87 s)"},
        {{ArrivalState::Serving, unplug, std::nullopt, std::string("Bootloader"), std::nullopt},
         "Tester abziehen und wieder anstecken (112 s)"},
        {{ArrivalState::Serving, plugBack, std::nullopt, std::string("Bootloader"), std::nullopt},
         "Tester wieder anstecken (3 s)"},
        {{ArrivalState::Serving, back, std::nullopt, std::string("Bootloader"), std::nullopt},
         "Aktualisiere Bootloader \xE2\x80\xA6"},
        // Its own pass holds it: that is no other program's hold.
        {{ArrivalState::Serving, std::nullopt, panel, std::string("flash.bmw"), std::nullopt},
         "Aktualisiere flash.bmw \xE2\x80\xA6"},
        {{ArrivalState::Served, std::nullopt, std::nullopt, std::nullopt, done}, "Fertig"},
        {{ArrivalState::Failed, std::nullopt, std::nullopt, std::nullopt, failed},
         "Fehlgeschlagen: FlashData for flash.fls, no reply in time"},
        {{ArrivalState::Failed, std::nullopt, std::nullopt, std::nullopt, LastPass{false, "", "the tester left", {}, {}}},
         "Fehlgeschlagen: the tester left"},
        {{ArrivalState::Failed, std::nullopt, std::nullopt, std::nullopt, LastPass{}}, "Fehlgeschlagen"},
        {{ArrivalState::Failed, std::nullopt, panel, std::nullopt, failed}, "In Benutzung: tolvane, pid 4242"},
        // A tester plugged in anew has no result of this arrival yet.
        {{ArrivalState::Waiting, std::nullopt, std::nullopt, std::nullopt, done}, "Verbunden"},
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

TEST(BenchRow, ThePhaseInFlightIsNamedInTheWindowsLanguage)
{
    const auto english = [](const char* text) -> const char* {
        const std::string german(text);
        return german == "Aktualisiere {1} \xE2\x80\xA6" ? "Updating {1} \xE2\x80\xA6" : german == "Programm" ? "program" : text;
    };
    BenchRowFacts facts{ArrivalState::Serving, std::nullopt, std::nullopt, std::string("Programm"), std::nullopt};
    EXPECT_EQ(RowStateText(facts, english), "Updating program \xE2\x80\xA6");
    facts.transfer = "flash.bmw";  // a module's name stays as it is
    EXPECT_EQ(RowStateText(facts, english), "Updating flash.bmw \xE2\x80\xA6");
}

} // namespace
} // namespace tolvane
