// tolvane-tester: runs a command with virtual testers behind emulated hidraw
// nodes, so that the service tool (or a test) finds and talks to a tester
// through real hidapi without hardware. See TesterOptions.cpp for the options
// and tester/program/ControlCommands.h for the control socket.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/EscapedText.h"
#include "common/ProgramVersion.h"
#include "tester/program/TesterBench.h"
#include "tester/program/TesterOptions.h"

namespace {

constexpr int kUsageError = 2;
constexpr std::streamoff kMaxLogFileBytes = 64 << 20;

bool ReadLogFile(const std::string& path, std::vector<std::uint8_t>& log)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return false;
    }
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxLogFileBytes) {
        return false;
    }
    file.seekg(0);
    log.resize(static_cast<std::size_t>(size));
    return static_cast<bool>(file.read(reinterpret_cast<char*>(log.data()), size));
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tolvane::tester;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    ParsedOptions parsed = ParseTesterOptions(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "tolvane-tester: %s\nTry 'tolvane-tester --help'.\n", parsed.error.c_str());
        return kUsageError;
    }
    if (parsed.options->help) {
        std::fputs(kTesterUsage, stdout);
        return 0;
    }
    if (parsed.options->version) {
        std::printf("tolvane-tester %s\n", tolvane::kProgramVersion);
        return 0;
    }
    for (TesterSetup& setup : parsed.options->testers) {
        if (!setup.logFile.empty() && !ReadLogFile(setup.logFile, setup.log)) {
            std::fprintf(stderr, "tolvane-tester: cannot read the log file %s\n",
                         tolvane::EscapedText(setup.logFile).c_str());
            return kUsageError;
        }
    }
    TesterBench bench(std::move(*parsed.options));
    return bench.Run();
}
