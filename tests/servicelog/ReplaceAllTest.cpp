/*
 * Runs two tables of texts through the general replacement and through the report's fixed list of
 * replacements. Both functions change the string they are given, so each case works on a copy. The
 * first table also checks the returned number of matches.
 */
#include "servicelog/ReplaceAll.h"

#include <gtest/gtest.h>

#include <string>

#include "servicelog/ReportReplacements.h"

namespace tolvane {
namespace {

using namespace std::string_literals;

struct ReplaceCase {
    const char* name;
    std::string text;
    std::string pattern;
    std::string replacement;
    std::string expected;
    std::size_t count;
};

TEST(ReplaceAllTest, ReplacesLeftToRightWithoutOverlapOrRescan)
{
    // The search goes on behind the inserted text. In "||a" the match at index 1 leaves "|a",
    // which a second look from the start would replace again; in "aaa" the match takes two letters
    // and the last one stays.
    const ReplaceCase cases[] = {
        {"no match", "abc", "x", "yy", "abc", 0},
        {"start and end", "xabx", "x", "yy", "yyabyy", 2},
        {"matches do not overlap", "aaa", "aa", "b", "ba", 1},
        {"inserted text is not searched again", "aa", "a", "aa", "aaaa", 2},
        {"replacement forming a new match with what follows", "||a", "|a", "a", "|a", 1},
        {"shrinking", "~~x~", "~~", "", "x~", 1},
        {"bytes behind a zero byte", "a\0b\0b"s, "b", "cd", "a\0cd\0cd"s, 2},
        {"zero byte as pattern", "a\0b"s, "\0"s, "--", "a--b", 1},
        {"empty pattern replaces nothing", "abc", "", "z", "abc", 0},
        {"whole text", "xy", "xy", "", "", 1},
    };
    for (const ReplaceCase& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(ReplaceAll(text, c.pattern, c.replacement), c.count) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

struct ReportCase {
    const char* name;
    std::string text;
    std::string expected;
};

TEST(ReportReplacementsTest, TurnsTesterFormsIntoPlainText)
{
    // The order of the steps shows in the bar cases. Byte 0xE1 turns into "ae" only after the bar
    // forms are done; the other way round, "|ae" would hold a new "|a" and end as "aee". CR is
    // replaced wherever it stands, so the LF of a CR LF pair is left over as a second one.
    const ReportCase cases[] = {
        {"CR becomes CR LF", "a\rb\r", "a\r\nb\r\n"},
        {"CR LF becomes CR LF LF", "a\r\nb", "a\r\n\nb"},
        {"bar forms", "|a|A|u|U|o|O", "aeAeueUeoeOe"},
        {"umlaut bytes", "\xE1\xC1\xF5\xD5\xEF\xCF", "aeAeueUeoeOe"},
        {"tilde", "Stra~e", "Strasse"},
        {"bar before byte 225 stays", "|\xE1", "|ae"},
        {"bar before tilde stays", "|~", "|ss"},
        {"bar before other letters stays", "|b|e|Z|1", "|b|e|Z|1"},
        {"other high bytes pass", "\xE4\xFC\x80\xFF", "\xE4\xFC\x80\xFF"},
        {"steps run in list order over the whole text", "\r|a\0\xE1~"s, "\r\nae\0aess"s},
    };
    for (const ReportCase& c : cases) {
        std::string text = c.text;
        ApplyReportReplacements(text);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

} // namespace
} // namespace tolvane
