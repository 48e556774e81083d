// The window program's arguments: help, version and the tester it serves in
// the command line's grammar; anything else refused with its reason.

#include "app/WindowArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

struct ArgumentCase {
    std::vector<std::string> arguments;
    WindowArguments::Ask ask;
    std::string tester;   // the selector as given back, "" for none
    std::string refusal;  // "" when taken
};

class WindowArgumentsTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(WindowArgumentsTest, TakesOrRefuses)
{
    const ArgumentCase& c = GetParam();
    const auto parsed = ParseWindowArguments(c.arguments);
    if (!c.refusal.empty()) {
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_EQ(std::get<std::string>(parsed), c.refusal);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<WindowArguments>(parsed)) << std::get<std::string>(parsed);
    const WindowArguments& arguments = std::get<WindowArguments>(parsed);
    EXPECT_EQ(arguments.ask, c.ask);
    EXPECT_EQ(arguments.tester ? arguments.tester->Text() : "", c.tester);
}

using Ask = WindowArguments::Ask;

INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowArgumentsTest,
    ::testing::Values(ArgumentCase{{}, Ask::Window, "", ""},
                      ArgumentCase{{"--tester", "4712"}, Ask::Window, "4712", ""},
                      ArgumentCase{{"--tester=@1-2.3"}, Ask::Window, "@1-2.3", ""},
                      ArgumentCase{{"--tester", "/dev/hidraw3"}, Ask::Window, "/dev/hidraw3", ""},
                      ArgumentCase{{"--tester", "04712"}, Ask::Window, "4712", ""},  // as list shows it
                      ArgumentCase{{"-h"}, Ask::Help, "", ""},
                      ArgumentCase{{"--version", "--help"}, Ask::Help, "", ""},
                      ArgumentCase{{"-V"}, Ask::Version, "", ""},
                      ArgumentCase{{"--bench"}, Ask::Bench, "", ""},
                      ArgumentCase{{"--bench", "--help"}, Ask::Help, "", ""},
                      ArgumentCase{{"--bench", "--tester", "4712"}, Ask::Window, "",
                                   "--bench shows every tester: it takes no --tester"},
                      ArgumentCase{{"--tester=@1-2", "--bench"}, Ask::Window, "",
                                   "--bench shows every tester: it takes no --tester"},
                      ArgumentCase{{"--tester"}, Ask::Window, "", "--tester needs a value"},
                      ArgumentCase{{"--tester", "abc"}, Ask::Window, "",
                                   "--tester needs a serial number, @PORT or a hidraw node path, not 'abc'"},
                      ArgumentCase{{"--tester="}, Ask::Window, "",
                                   "--tester needs a serial number, @PORT or a hidraw node path, not ''"},
                      ArgumentCase{{"--tester", "1", "--tester", "2"}, Ask::Window, "",
                                   "--tester given twice: one window serves one tester"},
                      ArgumentCase{{"--bogus", "extra"}, Ask::Window, "", "unknown option '--bogus'"},
                      ArgumentCase{{"extra"}, Ask::Window, "", "unexpected argument 'extra'"},
                      ArgumentCase{{"--tester", "\x1b]0;x\x07"}, Ask::Window, "",
                                   "--tester needs a serial number, @PORT or a hidraw node path, not '\\x1b]0;x\\x07'"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
} // namespace tolvane
