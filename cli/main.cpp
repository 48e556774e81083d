// tolvane-cli: the service jobs from a terminal and from scripts. See
// cli/CommandLine.h for the commands and cli/CliRun.h for the run.

#include <cstdio>
#include <string>
#include <vector>

#include "service/MessageCatalogues.h"
#include "cli/CliRun.h"
#include "cli/ProcessSystem.h"
#include "history/HistoryJournal.h"

int main(int argc, char** argv)
{
    tolvane::cli::StartProcess();
    if (const tolvane::CatalogueUse catalogues = tolvane::UseMessageCatalogues(); !catalogues.skipped.empty()) {
        std::fprintf(stderr, "tolvane-cli: %s\n", catalogues.skipped.c_str());
    }
    tolvane::HistoryJournal journal(tolvane::SendToSystemJournal);
    return tolvane::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc),
                                tolvane::cli::ProcessSystem(journal));
}
