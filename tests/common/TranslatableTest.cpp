// The pieces a translated text is made of: whole sentences with numbered
// places filled in after translation (values never read as places), the
// counting dots of a status text split off, and the system's reasons kept as
// the data need them whatever the locale.

#include "common/SystemReason.h"
#include "common/Translatable.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tolvane {
namespace {

TEST(FillIn, PutsEachValueAtItsPlaceInAnyOrderAndNothingElse)
{
    struct Case {
        const char* sentence;
        std::vector<std::string> values;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Log gespeichert: {1}", {"/tmp/a.log"}, "Log gespeichert: /tmp/a.log"},
        {"{2} vor {1}", {"eins", "zwei"}, "zwei vor eins"},                         // a translation reorders
        {"{1} und wieder {1}", {"x"}, "x und wieder x"},
        {"{1} {2}", {"{2}", "!"}, "{2} !"},                                      // a value is not a place
        {"{3} fehlt", {"a"}, "{3} fehlt"},                                       // a place without a value stays
        {"{0} {a} {1", {"v"}, "{0} {a} {1"},                                     // no place at all
        {"am Ende {", {"v"}, "am Ende {"},
        {"", {"v"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> views(c.values.begin(), c.values.end());
        std::string filled;
        switch (views.size()) {
        case 1: filled = FillIn(c.sentence, {views[0]}); break;
        case 2: filled = FillIn(c.sentence, {views[0], views[1]}); break;
        default: FAIL() << "a case with " << views.size() << " values";
        }
        EXPECT_EQ(filled, c.expected) << c.sentence;
    }
}

TEST(SplitTrailingDots, SeparatesTheCountingDotsFromTheText)
{
    struct Case {
        const char* shown;
        const char* text;
        const char* dots;
    };
    const std::vector<Case> cases = {
        {"Nicht verbunden.....", "Nicht verbunden", "....."},
        {"Nicht verbunden", "Nicht verbunden", ""},
        {"v1.31", "v1.31", ""},
        {"...", "", "..."},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const DottedText split = SplitTrailingDots(c.shown);
        EXPECT_EQ(split.text, c.text) << c.shown;
        EXPECT_EQ(split.dots, c.dots) << c.shown;
    }
}

// The records and the JSON documents carry these words; a German locale for
// messages must not turn them German.
TEST(SystemReason, StaysTheCLibrarysEnglishWordsInAGermanLocale)
{
    EXPECT_EQ(SystemReason(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemReason(-12345), "error -12345");

    const std::string before = setlocale(LC_MESSAGES, nullptr);
    if (setlocale(LC_MESSAGES, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup.sh generates it)";
    }
    const std::string reason = SystemReason(ENOENT);
    setlocale(LC_MESSAGES, before.c_str());
    EXPECT_EQ(reason, "No such file or directory");
}

} // namespace
} // namespace tolvane
