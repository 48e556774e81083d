// tolvane-tester's command line.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "tester/program/TesterOptions.h"

namespace tolvane::tester {
namespace {

// Both ways of giving a value are used, a separate word and --serial=0x10. With no --on in front,
// each setting holds for both testers.
TEST(TesterOptionsTest, SetsEveryTesterAndKeepsTheCommandWhole)
{
    const ParsedOptions parsed = ParseTesterOptions(
        {"--hw-revision", "4", "--serial=0x10", "--bootloader", "206", "--modules", "131x9", "--flash", "100,101",
         "--chunk-size", "7", "--reported-log-size", "90", "--catalog", "/fw", "--restart-absence", "3",
         "--fault", "15:2:no-reply", "--fault", "17:oversized-chunk", "--testers", "2", "--poll-interval", "30",
         "--plug-after", "100", "--unplug-after", "200", "--replug-after", "300", "--log", "/tmp/log", "--deny-open", "--log-again", "--",
         "prog", "--serial", "x"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const TesterOptions& options = *parsed.options;
    // The command's own --serial comes after "--", so it is passed on untouched and does not
    // change the testers' serial numbers.
    EXPECT_EQ(options.command, (std::vector<std::string>{"prog", "--serial", "x"}));
    ASSERT_EQ(options.testers.size(), 2u);
    const TesterSetup& first = options.testers[0];
    EXPECT_EQ(first.identity.hwRevision, 4);
    EXPECT_EQ(first.identity.serialNumber, 16u);
    // Each further tester counts up from the given serial number, 16 then 17, so two testers on a
    // bus can be told apart.
    EXPECT_EQ(options.testers[1].identity.serialNumber, 17u);
    EXPECT_EQ(first.identity.bootloaderVersion, 206u);
    // 131x9 stands for nine modules of version 131.
    EXPECT_EQ(first.identity.programModules, std::vector<std::uint32_t>(9, 131));
    EXPECT_EQ(first.identity.flashModules, (std::vector<std::uint32_t>{100, 101}));
    EXPECT_EQ(first.chunkSize, 7);
    EXPECT_EQ(first.reportedLogSize, 90u);
    EXPECT_EQ(first.catalogFolder, "/fw");
    EXPECT_EQ(first.restartAbsence, 3u);
    // Fatal, because the lines below index the list; the faults keep the order of the command
    // line.
    ASSERT_EQ(first.faults.size(), 2u);
    EXPECT_EQ(first.faults[0].code, 15);
    EXPECT_EQ(first.faults[0].occurrence, 2u);
    EXPECT_EQ(first.faults[0].fault, Fault::NoReply);
    // Without a number in the middle the fault strikes the first occurrence.
    EXPECT_EQ(first.faults[1].occurrence, 1u);
    EXPECT_EQ(first.faults[1].fault, Fault::OversizedChunk);
    EXPECT_EQ(options.pollIntervalMs, 30);
    EXPECT_EQ(options.plugAfterMs, 100);
    EXPECT_EQ(options.unplugAfterMs, 200);
    EXPECT_EQ(options.replugAfterMs, 300);
    EXPECT_EQ(first.logFile, "/tmp/log");
    EXPECT_EQ(options.testers[1].logFile, "/tmp/log");
    EXPECT_TRUE(options.openDenied);
    EXPECT_TRUE(options.logAgain);
}

// Testers are numbered from 0. An --on stays in force until the next one, and what stands before
// the first --on is the default for all testers, which a tester's own value replaces and a
// tester's own fault adds to.
TEST(TesterOptionsTest, OptionsAfterOnSetThatTesterOnly)
{
    // --on 2 comes before --testers 4, so the index can only be checked once the whole line has
    // been read.
    const ParsedOptions parsed = ParseTesterOptions(
        {"--bootloader", "250", "--fault", "1:no-reply", "--on", "2", "--bootloader", "260", "--log", "/tmp/two",
         "--fault", "2:wrong-echo", "--testers", "4", "--on", "1", "--serial", "9000", "--modules", "131x3", "--",
         "prog"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const std::vector<TesterSetup>& testers = parsed.options->testers;
    ASSERT_EQ(testers.size(), 4u);
    // Taken from the model's default rather than written out, so the expected serial numbers
    // follow it: first, first + 1 and so on, unless a tester has its own.
    const std::uint32_t first = Identity{}.serialNumber;
    const struct {
        std::uint32_t serial;
        std::uint32_t bootloader;
        std::size_t modules;
        const char* logFile;
        std::size_t faults;
    } expected[] = {
        {first, 250, Identity{}.programModules.size(), "", 1},
        {9000, 250, 3, "", 1},  // its own serial instead of first + 1
        {first + 2, 260, Identity{}.programModules.size(), "/tmp/two", 2},  // every tester's fault, then its own
        {first + 3, 250, Identity{}.programModules.size(), "", 1},
    };
    for (std::size_t t = 0; t < testers.size(); ++t) {
        EXPECT_EQ(testers[t].identity.serialNumber, expected[t].serial) << "tester " << t;
        EXPECT_EQ(testers[t].identity.bootloaderVersion, expected[t].bootloader) << "tester " << t;
        EXPECT_EQ(testers[t].identity.programModules.size(), expected[t].modules) << "tester " << t;
        EXPECT_EQ(testers[t].logFile, expected[t].logFile) << "tester " << t;
        EXPECT_EQ(testers[t].faults.size(), expected[t].faults) << "tester " << t;
    }
    EXPECT_EQ(testers[2].faults[1].fault, Fault::WrongEcho);
}

TEST(TesterOptionsTest, TestersThatArriveLaterAreOffTheBusUntilTheirTimeOrTheControl)
{
    const ParsedOptions parsed = ParseTesterOptions(
        {"--testers", "4", "--on", "2", "--arrive-after", "1500", "--on", "3", "--arrive-after=never", "prog"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const std::vector<TesterSetup>& testers = parsed.options->testers;
    ASSERT_EQ(testers.size(), 4u);
    EXPECT_FALSE(testers[0].arrivesLater || testers[1].arrivesLater) << "the others are there at the start";
    EXPECT_TRUE(testers[2].arrivesLater);
    EXPECT_EQ(testers[2].arriveAfterMs, 1500);
    EXPECT_TRUE(testers[3].arrivesLater);
    EXPECT_FALSE(testers[3].arriveAfterMs) << "never: only when the control plugs it in";
}

TEST(TesterOptionsTest, TheFirstWordThatIsNoOptionStartsTheCommand)
{
    // So that CTest can put tolvane-tester in front of a program as is.
    const ParsedOptions parsed = ParseTesterOptions({"--testers", "1", "prog", "--gtest_filter=A.B"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    // Parsing stops at prog, so --gtest_filter goes to the command instead of being refused as
    // unknown.
    EXPECT_EQ(parsed.options->command, (std::vector<std::string>{"prog", "--gtest_filter=A.B"}));
    EXPECT_EQ(parsed.options->testers.size(), 1u);
    EXPECT_EQ(parsed.options->testers[0].identity.serialNumber, Identity{}.serialNumber);

    // The usual short options count before the command, and belong to it after "--".
    const ParsedOptions help = ParseTesterOptions({"-h"});
    ASSERT_TRUE(help.options) << help.error;
    // Help needs no command, unlike --verbose alone, which is refused further down.
    EXPECT_TRUE(help.options->help);
    const ParsedOptions version = ParseTesterOptions({"-v", "-V"});
    ASSERT_TRUE(version.options) << version.error;
    EXPECT_TRUE(version.options->version && version.options->verbose);
    const ParsedOptions theirs = ParseTesterOptions({"--", "-h"});
    ASSERT_TRUE(theirs.options) << theirs.error;
    EXPECT_FALSE(theirs.options->help);
    EXPECT_EQ(theirs.options->command, std::vector<std::string>{"-h"});
}

// As getopt_long takes options: short ones bundled, long ones shortened to
// a beginning no other one has; a mistake is named, escaped.
TEST(TesterOptionsTest, OptionsAsGetoptTakesThem)
{
    const ParsedOptions bundled = ParseTesterOptions({"-vV"});
    ASSERT_TRUE(bundled.options) << bundled.error;
    EXPECT_TRUE(bundled.options->verbose && bundled.options->version);
    const ParsedOptions shortened = ParseTesterOptions({"--ser=12", "--log-a", "prog"});
    ASSERT_TRUE(shortened.options) << shortened.error;
    EXPECT_EQ(shortened.options->testers[0].identity.serialNumber, 12u);
    EXPECT_TRUE(shortened.options->logAgain);

    const std::vector<std::pair<std::vector<std::string>, std::string>> mistakes = {
        {{"--re", "1", "prog"}, "option '--re' is ambiguous: "},
        {{"-vx", "prog"}, "unknown option '-x'"},
        {{"--\x1b[2J", "prog"}, "unknown option '--\\x1b[2J'"},
        {{"--serial", "\x9b" "1", "prog"}, "invalid number: \\x9b1"},
    };
    for (const auto& [words, error] : mistakes) {
        const ParsedOptions parsed = ParseTesterOptions(words);
        EXPECT_FALSE(parsed.options);
        EXPECT_TRUE(parsed.error.starts_with(error)) << parsed.error;
    }
}

TEST(TesterOptionsTest, RejectsWhatItCannotCarryOut)
{
    const std::vector<std::vector<std::string>> invalid = {
        {"--frobnicate", "--", "prog"},
        {"--serial"},
        {"--serial", "12a", "prog"},
        {"--hw-revision", "256", "prog"},
        {"--chunk-size", "0", "prog"},
        {"--chunk-size", "63", "prog"},
        {"--testers", "9", "prog"},
        {"--on", "1", "--bootloader", "260", "prog"},             // only one tester
        {"--testers", "2", "--on", "1", "--bootloader", "x", "prog"},
        {"--testers", "2", "--on", "-1", "prog"},
        {"--testers", "0", "prog"},
        {"--fault", "15:0:no-reply", "prog"},
        {"--fault", "15:never", "prog"},
        {"--fault", "300:no-reply", "prog"},
        {"--modules", "100x300", "prog"},
        {"--unplug-after", "-5", "prog"},
        {"--arrive-after", "soon", "prog"},
        {"--verbose"},
    };
    for (const auto& arguments : invalid) {
        const ParsedOptions parsed = ParseTesterOptions(arguments);
        EXPECT_FALSE(parsed.options) << arguments.front();
        EXPECT_FALSE(parsed.error.empty()) << arguments.front();
    }
}

TEST(TesterOptionsTest, VersionLists)
{
    struct Case {
        std::string text;
        // No value means the text is refused; an empty list is a valid answer.
        std::optional<std::vector<std::uint32_t>> versions;
    };
    // The x in the hexadecimal prefix is not the repeat sign: 0x83x2 is 131 twice. A repeat of 0
    // gives no modules, but an empty item between or after commas is an error. 4294967296 is 2 to
    // the 32nd, one more than the type holds.
    const std::vector<Case> cases = {
        {"", std::vector<std::uint32_t>{}},
        {"131", std::vector<std::uint32_t>{131}},
        {"0x83x2,7", std::vector<std::uint32_t>{131, 131, 7}},
        {"100x0", std::vector<std::uint32_t>{}},
        {"1,,2", std::nullopt},
        {"1,", std::nullopt},
        {"x3", std::nullopt},
        {"4294967296", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseVersionList(c.text), c.versions) << c.text;
    }
}

} // namespace
} // namespace tolvane::tester
