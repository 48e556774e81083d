// --help laid out for 80 columns: lines broken at blanks, counted in
// characters (German's umlauts are two bytes), terms beside their text.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "common/HelpLayout.h"

namespace tolvane {
namespace {

std::size_t WidestLine(const std::string& text)
{
    std::istringstream lines(text);
    std::size_t widest = 0;
    for (std::string line; std::getline(lines, line);) {
        std::size_t characters = 0;
        for (const unsigned char c : line) {
            characters += (c & 0xC0) != 0x80;  // a UTF-8 sequence's first byte
        }
        widest = std::max(widest, characters);
    }
    return widest;
}

TEST(HelpLayout, ParagraphsBreakAtBlanksWithinTheWidth)
{
    EXPECT_EQ(HelpParagraph("one two three", 0, false, 9), "one two\nthree\n");
    EXPECT_EQ(HelpParagraph("one two three", 2, true, 9), "  one two\n  three\n");
    // A word longer than the line stands alone rather than being cut.
    EXPECT_EQ(HelpParagraph("a verylongword b", 0, false, 6), "a\nverylongword\nb\n");
    // Characters, not bytes: five umlauts, a blank and four more fill 10
    // columns (19 bytes), one line.
    const std::string umlauts = "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4 \xC3\xB6\xC3\xB6\xC3\xB6\xC3\xB6";
    EXPECT_EQ(HelpParagraph(umlauts, 0, false, 10), umlauts + "\n");
}

TEST(HelpLayout, EntriesStandBesideTheirTermOrBelowALongOne)
{
    EXPECT_EQ(HelpEntry("-q, --quiet", "no progress"), "  -q, --quiet          no progress\n");
    const std::string words = "word " + std::string("w\xC3\xB6rter ") + "and more words to fill a line and then some more";
    const std::string beside = HelpEntry("--folder DIR", words + " " + words);
    EXPECT_LE(WidestLine(beside), kHelpWidth);
    EXPECT_EQ(beside.substr(0, kHelpTextColumn), "  --folder DIR         ");
    EXPECT_EQ(beside.substr(beside.find('\n') + 1, kHelpTextColumn), std::string(kHelpTextColumn, ' '));

    EXPECT_EQ(HelpEntry("history --journal [--directory DIR]", "the records"),
              "  history --journal [--directory DIR]\n" + std::string(kHelpTextColumn, ' ') + "the records\n");
    // A term past the width is broken between its bracketed groups.
    const std::string term = "update [--all [--watch]] [--auto] [--bootloader] [--program] [--flash MODULE] [--x Y]";
    const std::string below = HelpEntry(term, "runs");
    EXPECT_LE(WidestLine(below), kHelpWidth);
    EXPECT_NE(below.find("\n    [--x Y]\n"), std::string::npos) << below;
}

} // namespace
} // namespace tolvane
