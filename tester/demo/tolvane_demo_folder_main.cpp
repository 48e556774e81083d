// tolvane-demo-folder [--replace-template] FOLDER TEMPLATE_FOLDER: writes the sample firmware folder
// and the tester's service log into FOLDER, and the report template into
// TEMPLATE_FOLDER (a folder where the programs look for it). Used by
// scripts/demo.sh and the README's examples.

#include <cstdio>
#include <string_view>
#include <vector>

#include "common/ProgramVersion.h"
#include "tester/demo/DemoFolder.h"

namespace {

constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "Usage: tolvane-demo-folder [--replace-template] FOLDER TEMPLATE_FOLDER\n"
    "Writes a sample firmware folder for the virtual tester (tolvane-tester) into\n"
    "FOLDER: image files newer than the virtual tester's firmware and the tester's\n"
    "service log tester-service.log.bin (for tolvane-tester --log). Writes the\n"
    "report template Template4Druckbericht.txt into TEMPLATE_FOLDER, which is\n"
    "where the programs look for it: beside the program (unless installed in a\n"
    "system folder), ~/.config/tolvane ($XDG_CONFIG_HOME/tolvane), /etc/tolvane\n"
    "or, last, /usr/share/tolvane. Missing folders are created.\n"
    "A template already there is the technician's own: it is kept (and said so\n"
    "on standard error) unless --replace-template is given.\n"
    "Prints the path of the service log.\n"
    "\n"
    "Options:\n"
    "  --replace-template  write the demo's template over one that is there\n"
    "  -h, --help          print this help and exit\n"
    "  -V, --version       print the version and exit\n";

} // namespace

int main(int argc, char** argv)
{
    // Help and version are recognised only as the sole argument. With any other count the option
    // is empty, matches neither name, and the words go on to the folder check.
    const std::string_view option = argc == 2 ? argv[1] : "";
    if (option == "--help" || option == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (option == "--version" || option == "-V") {
        std::printf("tolvane-demo-folder %s\n", tolvane::kProgramVersion);
        return 0;
    }
    std::vector<const char*> folders;
    auto templateWrite = tolvane::demo::TemplateWrite::KeepExisting;
    // The flag is taken out wherever it stands, so "--replace-template a b" and "a b
    // --replace-template" both leave the folders a and b, in that order. Every other word counts
    // as a folder.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--replace-template") {
            templateWrite = tolvane::demo::TemplateWrite::Replace;
        } else {
            folders.push_back(argv[i]);
        }
    }
    if (folders.size() != 2) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    std::string error;
    bool templateKept = false;
    // The exit status tells the two failures apart: 1 for a write error, kUsageError (2) for a
    // wrong number of folders.
    if (!tolvane::demo::WriteDemoFolder(folders[0], folders[1], error, templateWrite, templateKept)) {
        std::fprintf(stderr, "tolvane-demo-folder: %s\n", error.c_str());
        return 1;
    }
    // Keeping the template is not a failure: the status stays 0. The note goes to standard error
    // so that standard output holds nothing but the log's path, which a script can capture.
    if (templateKept) {
        std::fprintf(stderr,
                     "tolvane-demo-folder: kept the report template already in %s "
                     "(--replace-template writes the demo's over it)\n",
                     folders[1]);
    }
    // The path is built from the folder as it was typed, so a relative one stays relative: "demo"
    // prints "demo/tester-service.log.bin".
    std::printf("%s/%s\n", folders[0], tolvane::demo::kTesterLogFileName);
    return 0;
}
