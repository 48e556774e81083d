// tolvane-demo-folder FOLDER PROGRAM_FOLDER: writes the sample firmware folder
// and the tester's service log into FOLDER, and the report template beside the
// tool (PROGRAM_FOLDER). Used by scripts/demo.sh.

#include <cstdio>
#include <string>

#include "tester/demo/DemoFolder.h"

int main(int argc, char** argv)
{
    constexpr int kUsageError = 2;
    if (argc != 3) {
        std::fputs("Usage: tolvane-demo-folder FOLDER PROGRAM_FOLDER\n", stderr);
        return kUsageError;
    }
    std::string error;
    if (!tolvane::demo::WriteDemoFolder(argv[1], argv[2], error)) {
        std::fprintf(stderr, "tolvane-demo-folder: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s/%s\n", argv[1], tolvane::demo::kTesterLogFileName);
    return 0;
}
