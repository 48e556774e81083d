// The command line's grammar and the flash module names it takes.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ModuleNames.h"

namespace tolvane::cli {
namespace {

using Words = std::vector<std::string>;

// Returns a default command after recording the failure, so a caller can go on reading fields
// without touching an empty optional. EXPECT is needed here because gtest's ASSERT macros return
// without a value and do not compile in a function that returns one.
CliCommand Parse(const Words& words)
{
    const ParsedCommandLine parsed = ParseCommandLine(words);
    EXPECT_TRUE(parsed.command) << parsed.error;
    return parsed.command.value_or(CliCommand{});
}

TEST(CommandLine, StatusWithGlobalOptionsBeforeOrAfterTheCommand)
{
    const CliCommand before = Parse({"--folder", "/fw", "--yes", "status", "--json"});
    EXPECT_EQ(before.kind, CommandKind::Status);
    EXPECT_EQ(before.folder, "/fw");
    EXPECT_TRUE(before.yes);
    EXPECT_TRUE(before.json);

    EXPECT_EQ(before.waitSeconds, 0u);  // a held tester ends the run at once

    // The value may follow as the next word or after "=", and global options are also taken behind
    // the command's name.
    const CliCommand after = Parse({"status", "--folder=/other", "--wait", "30"});
    EXPECT_EQ(after.folder, "/other");
    EXPECT_FALSE(after.json);
    EXPECT_EQ(after.waitSeconds, 30u);
    // 86400 is the upper bound and still accepted; 86401 stands among the usage errors below.
    EXPECT_EQ(Parse({"--wait=86400", "read-log", "x.log"}).waitSeconds, 86400u);
}

TEST(CommandLine, UpdateWithoutOptionsMeansAutoModeAndRowsPressUpdate)
{
    // With no row named, auto mode is switched on by the parser itself, while RowsTicked() stays
    // false because auto mode is not a row.
    const CliCommand plain = Parse({"update"});
    EXPECT_TRUE(plain.autoMode);
    EXPECT_FALSE(plain.RowsTicked());

    // The module may be given by its extension: "bmw" becomes index 1, the same index
    // ParseFlashModule gives for "BMW".
    const CliCommand rows = Parse({"update", "--bootloader", "--flash", "bmw"});
    EXPECT_FALSE(rows.autoMode);  // a row alone is a press of "Update:" only
    EXPECT_TRUE(rows.bootloader);
    EXPECT_FALSE(rows.program);
    EXPECT_EQ(rows.flashModule, 1u);
    EXPECT_TRUE(rows.RowsTicked());

    // Naming rows turns auto mode off unless --auto is given as well, and then both hold. 12 is
    // the highest flash index taken; 13 is refused.
    const CliCommand both = Parse({"update", "--auto", "--program", "--flash=12"});
    EXPECT_TRUE(both.autoMode);
    EXPECT_TRUE(both.program);
    EXPECT_EQ(both.flashModule, 12u);
}

TEST(CommandLine, ReadLogTakesOneFileAndReportTakesOpen)
{
    // "--" ends the options, so the next word is a file name even though it starts with a dash.
    // The space survives because the words arrive already split.
    const CliCommand log = Parse({"read-log", "--", "-odd name.log"});
    EXPECT_EQ(log.kind, CommandKind::ReadLog);
    EXPECT_EQ(log.logFile, "-odd name.log");

    const CliCommand report = Parse({"report", "--open"});
    EXPECT_EQ(report.kind, CommandKind::Report);
    EXPECT_TRUE(report.open);
}

// Parse expects success, so these cases also show that help and version suppress errors: the
// unknown --bogus behind them and the file that read-log lacks would each be refused otherwise.
TEST(CommandLine, HelpAndVersionWinOverEverythingElse)
{
    EXPECT_EQ(Parse({"--help"}).kind, CommandKind::Help);
    EXPECT_EQ(Parse({"update", "-h", "--bogus"}).kind, CommandKind::Help);
    EXPECT_EQ(Parse({"--version"}).kind, CommandKind::Version);
    EXPECT_EQ(Parse({"-V"}).kind, CommandKind::Version);
    EXPECT_EQ(Parse({"read-log", "--version", "--bogus"}).kind, CommandKind::Version);
}

TEST(CommandLine, ListAndTheTesterSelector)
{
    const CliCommand list = Parse({"list", "--json"});
    EXPECT_EQ(list.kind, CommandKind::List);
    EXPECT_TRUE(list.json);
    EXPECT_FALSE(list.tester);
    EXPECT_FALSE(list.watch);
    EXPECT_TRUE(Parse({"list", "--watch", "--json"}).watch);

    // Several testers at once: update only, named in the order given.
    EXPECT_TRUE(Parse({"update", "--all"}).UpdatesSeveral());
    const CliCommand two = Parse({"--tester", "4711", "update", "--tester", "@1-3"});
    EXPECT_TRUE(two.UpdatesSeveral());
    ASSERT_EQ(two.testers.size(), 2u);
    EXPECT_EQ(two.testers[1].Text(), "@1-3");
    EXPECT_EQ(two.tester->Text(), "4711");
    EXPECT_FALSE(Parse({"--tester", "4711", "update"}).UpdatesSeveral());
    // The update station: every tester as it arrives, as Auto mode.
    const CliCommand station = Parse({"update", "--all", "--watch", "--json"});
    EXPECT_TRUE(station.ServesArrivals() && station.UpdatesSeveral() && station.autoMode);
    EXPECT_FALSE(Parse({"update", "--all"}).ServesArrivals());
    EXPECT_FALSE(Parse({"list", "--watch"}).ServesArrivals());

    struct Row {
        Words words;
        TesterSelector::Kind kind;
        std::string value;
    };
    const std::vector<Row> rows = {
        {{"--tester", "4712", "status"}, TesterSelector::Kind::Serial, "4712"},
        {{"--tester=4294967295", "update"}, TesterSelector::Kind::Serial, "-1"},  // as status shows it
        {{"--tester", "-1", "report"}, TesterSelector::Kind::Serial, "-1"},
        {{"read-log", "x.log", "--tester", "@1-2.3"}, TesterSelector::Kind::Port, "1-2.3"},
        {{"--tester", "/dev/hidraw3", "status"}, TesterSelector::Kind::Node, "/dev/hidraw3"},
    };
    for (const Row& row : rows) {
        const CliCommand command = Parse(row.words);
        ASSERT_TRUE(command.tester) << ::testing::PrintToString(row.words);
        EXPECT_EQ(command.tester->kind, row.kind);
        EXPECT_EQ(command.tester->value, row.value);
    }
    EXPECT_EQ(Parse({"--tester", "@1-2", "status"}).tester->Text(), "@1-2");
}

TEST(CommandLine, SinceTakesRealDatesAndTimes)
{
    // 2024 is a leap year, so its February 29 exists, while the same day in 2026 is a usage error.
    // A time may end in "Z" or go without it.
    for (const char* since : {"2026-01-01", "2024-02-29", "2026-12-31T23:59:59Z", "2026-06-30T00:00:00"}) {
        const ParsedCommandLine parsed = ParseCommandLine({"history", "--since", since});
        ASSERT_TRUE(parsed.command) << since << ": " << parsed.error;
        // The text is kept exactly as typed: a bare date gains no time and a missing "Z" is not
        // added.
        EXPECT_EQ(parsed.command->since, since);
    }
}

// --json, -q and -v belong to no command: each is taken before or after any
// command's name.
TEST(CommandLine, JsonAndVerbosityOnEveryCommandBeforeOrAfterItsName)
{
    const std::vector<Words> commands = {{"status"}, {"update"}, {"read-log", "x.log"}, {"report"}, {"check"},
                                         {"history"}};
    for (const Words& words : commands) {
        SCOPED_TRACE(words.front());
        Words before{"--json", "-q"};
        before.insert(before.end(), words.begin(), words.end());
        const CliCommand first = Parse(before);
        EXPECT_TRUE(first.json);
        EXPECT_EQ(first.verbosity, Verbosity::Quiet);

        Words after = words;
        after.insert(after.end(), {"--verbose", "--json"});
        const CliCommand second = Parse(after);
        EXPECT_TRUE(second.json);
        EXPECT_EQ(second.verbosity, Verbosity::Verbose);
    }
    EXPECT_EQ(Parse({"status"}).verbosity, Verbosity::Normal);
    EXPECT_EQ(Parse({"-q", "status", "--quiet"}).verbosity, Verbosity::Quiet);  // said twice: still quiet
}

// As getopt_long takes options: short ones bundled, long ones shortened to
// a beginning of their own, -y for --yes.
TEST(CommandLine, OptionsAsGetoptTakesThem)
{
    const CliCommand bundled = Parse({"-qy", "update"});
    EXPECT_EQ(bundled.verbosity, Verbosity::Quiet);
    EXPECT_TRUE(bundled.yes);
    EXPECT_TRUE(Parse({"-y", "status"}).yes);
    EXPECT_EQ(Parse({"status", "-vy"}).verbosity, Verbosity::Verbose);
    EXPECT_EQ(Parse({"-qh", "status"}).kind, CommandKind::Help);

    const CliCommand shortened = Parse({"--verb", "--fold=/fw", "update", "--boot", "--fla", "bmw"});
    EXPECT_EQ(shortened.verbosity, Verbosity::Verbose);
    EXPECT_EQ(shortened.folder, "/fw");
    EXPECT_TRUE(shortened.bootloader);
    EXPECT_EQ(shortened.flashModule, 1u);

    // "-" is standard output, a word and not an option.
    EXPECT_EQ(Parse({"read-log", "-"}).logFile, kStandardOutputFile);
}

// A usage error names what was wrong: the conflict, the ambiguous beginning,
// the short option in its bundle.
TEST(CommandLine, UsageErrorsNameTheirCause)
{
    const std::vector<std::pair<Words, std::string>> cases = {
        {{"-qv", "status"}, "-q (--quiet) and -v (--verbose) cannot be given together"},
        {{"-vq", "status"}, "-q (--quiet) and -v (--verbose) cannot be given together"},
        {{"-q", "status", "--verbose"}, "-q (--quiet) and -v (--verbose) cannot be given together"},
        {{"-qx", "status"}, "unknown option '-x'"},
        {{"--f=x", "status"}, "option '--f' is ambiguous: --folder, --flash, --file"},
        {{"read-log", "-", "--json"}, "read-log - writes the log to standard output: --json cannot be given with it"},
    };
    for (const auto& [words, error] : cases) {
        EXPECT_EQ(ParseCommandLine(words).error, error) << ::testing::PrintToString(words);
    }
}

// Every word a usage error echoes is escaped: no control byte and no byte
// that is not UTF-8 reaches the terminal.
TEST(CommandLine, UsageErrorsEscapeTheWordsTheyEcho)
{
    const std::string hostile = "\x1b]0;owned\x07\xff\n";
    const std::string escaped = "\\x1b]0;owned\\x07\\xff\\n";
    const std::vector<Words> cases = {
        {hostile},
        {"--" + hostile, "status"},
        {"-\x1b", "status"},
        {"--tester", hostile, "status"},
        {"update", "--flash", hostile},
        {"history", "--serial", hostile},
        {"history", "--since", hostile},
        {"status", hostile},
    };
    for (const Words& words : cases) {
        const std::string error = ParseCommandLine(words).error;
        SCOPED_TRACE(error);
        EXPECT_FALSE(error.empty());
        for (const char c : error) {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f);
        }
        EXPECT_TRUE(error.find("\\x1b") != std::string::npos);
    }
    EXPECT_NE(ParseCommandLine({"--tester", hostile, "status"}).error.find(escaped), std::string::npos);
}

TEST(CommandLine, UsageErrors)
{
    const std::vector<Words> cases = {
        {},
        {"frobnicate"},
        {"status", "--open"},          // an option of another command
        {"--open", "report"},          // a command's option before its name
        {"report", "--json=yes"},      // takes no value
        {"update", "--flash"},         // no module
        {"update", "--flash", "13"},
        {"update", "--flash", "bmw", "--flash", "fls"},
        {"read-log"},
        {"read-log", "a.log", "b.log"},
        {"read-log", ""},
        {"status", "extra"},
        {"--folder"},
        {"--folder=", "status"},
        {"--loud", "status"},
        {"-x", "status"},
        {"--wait", "status"},          // no number
        {"--wait=", "status"},
        {"--wait", "-1", "status"},
        {"--wait", "2.5", "status"},
        {"--wait", "86401", "status"},
        {"status", "--wait"},
        // A value given twice is refused, not the last one kept.
        {"history", "--since", "2026-01-01", "--since", "2026-02-01"},
        {"history", "--serial", "1", "--serial=2"},
        {"--folder", "a", "--folder", "b", "status"},
        {"--wait", "1", "status", "--wait", "2"},
        // A selector that is none, given twice, or for a command without a tester.
        {"--tester", "status"},
        {"--tester=", "status"},
        {"--tester", "@", "status"},
        {"--tester", "47x1", "status"},
        {"--tester", "4294967296", "status"},
        {"--tester", "1", "--tester", "2", "status"},
        {"--tester", "1", "--tester", "2", "report"},
        {"update", "--all", "--tester", "1"},
        {"status", "--all"},
        {"--tester", "1", "list"},
        {"--tester", "1", "check"},
        {"--tester", "1", "history"},
        {"list", "--open"},
        {"status", "--watch"},
        {"--watch", "list"},  // its command's own option: after the command
        {"update", "--watch"},  // the station serves every tester
        {"--tester", "1", "--tester", "2", "update", "--watch"},
        {"update", "--all", "--watch", "--flash", "bmw"},  // as --auto only
        // Dates and times that do not exist.
        {"history", "--since", "2026-13-45"},
        {"history", "--since", "2026-00-10"},
        {"history", "--since", "2026-02-29"},
        {"history", "--since", "2026-04-31"},
        {"history", "--since", "2026-01-01T25:61:61Z"},
        {"history", "--since", "2026-01-01T24:00:00Z"},
        {"history", "--since", "2026-01-01T23:60:00"},
        {"history", "--since", "2026-01-01T23:59:60Z"},
    };
    for (const Words& words : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(words);
        EXPECT_FALSE(parsed.command) << ::testing::PrintToString(words);
        EXPECT_FALSE(parsed.error.empty()) << ::testing::PrintToString(words);
    }
}

TEST(FlashModuleNames, ParsesNumbersAndExtensions)
{
    // Accepted are a decimal index with leading zeros allowed ("007" is 7, not octal), an
    // extension with or without its dot, and the full name, in any mix of case shown here. A bare
    // "flash" names no module, and "flashfls" lacks the dot.
    const std::vector<std::pair<std::string, std::optional<unsigned>>> cases = {
        {"0", 0u},        {"12", 12u},        {"007", 7u},           {"fls", 0u},       {"BMW", 1u},
        {".bds", 2u},     {"flash.fia", 3u},  {"Flash.FRD", 12u},    {"mux", 5u},       {"13", std::nullopt},
        {"-1", std::nullopt}, {"1x", std::nullopt}, {"", std::nullopt}, {"flash", std::nullopt},
        {"flashfls", std::nullopt}, {"boo", std::nullopt}, {".", std::nullopt}, {"fls:", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseFlashModule(text), expected) << text;
    }
}

// Flash modules and program modules are numbered separately: index 0 is "flash.fls" in one list
// and "OBDII" in the other, so an index must not be carried across.
TEST(FlashModuleNames, NamesFollowTheFlashList)
{
    EXPECT_EQ(FlashModuleName(0), "flash.fls");
    EXPECT_EQ(FlashModuleName(8), "flash.bmr");
    EXPECT_EQ(FlashModuleName(12), "flash.frd");
    EXPECT_EQ(ProgramModuleName(0), "OBDII");
    EXPECT_EQ(ProgramModuleName(15), "FORD");
    // Ties the two directions together: a name changed in FlashModuleName but not in
    // ParseFlashModule fails here, even for an index not spelled out above.
    for (unsigned j = 0; j < kFlashModuleCount; ++j) {
        EXPECT_EQ(ParseFlashModule(FlashModuleName(j)), j);  // every shown name is taken back
    }
}

} // namespace
} // namespace tolvane::cli
