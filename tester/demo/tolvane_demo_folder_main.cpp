// tolvane-demo-folder [--replace-template] [--sign DIR] FOLDER TEMPLATE_FOLDER: writes the sample firmware folder
// and the tester's service log into FOLDER, and the report template into
// TEMPLATE_FOLDER (a folder where the programs look for it). Used by
// scripts/demo.sh and the README's examples.

#include <getopt.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/EscapedText.h"
#include "common/ProgramVersion.h"
#include "tester/demo/DemoFolder.h"
#include "tester/demo/DemoSigning.h"

namespace {

constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "Usage: tolvane-demo-folder [OPTION...] FOLDER TEMPLATE_FOLDER\n"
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
    "  --sign DIR          also sign the image files: a demo certificate made now\n"
    "                      signs them in FOLDER/firmware.jcat and is put into DIR,\n"
    "                      the folder to name in TOLVANE_PKI_DIR (its key is not\n"
    "                      kept)\n"
    "  -h, --help          print this help and exit\n"
    "  -V, --version       print the version and exit\n";

} // namespace

int main(int argc, char** argv)
{
    // As getopt_long takes them (bundled, shortened, options among the
    // folders), with the command line's two-line answer to a mistake.
    constexpr int kReplaceTemplate = 1;
    constexpr int kSign = 2;
    const option options[] = {{"replace-template", no_argument, nullptr, kReplaceTemplate},
                              {"sign", required_argument, nullptr, kSign},
                              {"help", no_argument, nullptr, 'h'},
                              {"version", no_argument, nullptr, 'V'},
                              {nullptr, 0, nullptr, 0}};
    opterr = 0;  // our own words, escaped
    auto templateWrite = tolvane::demo::TemplateWrite::KeepExisting;
    const char* trustFolder = nullptr;
    bool help = false;
    bool version = false;
    for (int letter; (letter = getopt_long(argc, argv, "hV", options, nullptr)) != -1;) {
        if (letter == 'h') {
            help = true;
        } else if (letter == 'V') {
            version = true;
        } else if (letter == kReplaceTemplate) {
            templateWrite = tolvane::demo::TemplateWrite::Replace;
        } else if (letter == kSign) {
            trustFolder = optarg;
        } else {
            // getopt names a long option's value that should not be there
            // by the option's own code, an unknown short one by its letter.
            const bool extraValue = optopt == kReplaceTemplate;
            const bool missingValue = optopt == kSign;
            const std::string word = optopt != 0 && !extraValue && !missingValue
                                         ? std::string("-") + static_cast<char>(optopt)
                                         : argv[optind - 1];
            std::fprintf(stderr, "tolvane-demo-folder: %s '%s'\nTry 'tolvane-demo-folder --help'.\n",
                         extraValue     ? "no value is taken by"
                         : missingValue ? "a folder is needed after"
                                        : "unknown option",
                         tolvane::EscapedText(word).c_str());
            return kUsageError;
        }
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (version) {
        std::printf("tolvane-demo-folder %s\n", tolvane::kProgramVersion);
        return 0;
    }
    const std::vector<const char*> folders(argv + optind, argv + argc);
    if (folders.size() != 2) {
        std::fprintf(stderr, "tolvane-demo-folder: %s\nTry 'tolvane-demo-folder --help'.\n",
                     "needs a FOLDER and a TEMPLATE_FOLDER");
        return kUsageError;
    }
    std::string error;
    bool templateKept = false;
    if (!tolvane::demo::WriteDemoFolder(folders[0], folders[1], error, templateWrite, templateKept)) {
        std::fprintf(stderr, "tolvane-demo-folder: %s\n", error.c_str());
        return 1;
    }
    if (trustFolder != nullptr && !tolvane::demo::SignDemoFolder(folders[0], trustFolder, error)) {
        std::fprintf(stderr, "tolvane-demo-folder: %s\n", error.c_str());
        return 1;
    }
    if (templateKept) {
        std::fprintf(stderr,
                     "tolvane-demo-folder: kept the report template already in %s "
                     "(--replace-template writes the demo's over it)\n",
                     tolvane::EscapedText(folders[1]).c_str());
    }
    std::printf("%s/%s\n", folders[0], tolvane::demo::kTesterLogFileName);
    return 0;
}
