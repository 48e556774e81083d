// tolvane-cli: the service jobs from a terminal and from scripts. See
// cli/CommandLine.h for the commands and cli/CliRun.h for the run.

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ServiceState.h"
#include "app/Settings.h"
#include "cli/CliRun.h"

extern char** environ;

namespace {

static_assert(std::atomic<std::uint8_t>::is_always_lock_free, "the signal handler stores a byte");

// Ctrl-C asks the running job to stop at its next check, as closing the window
// does; a second Ctrl-C ends the program at once.
void OnInterrupt(int) { tolvane::ServiceState.RunningFlag.Clear(); }

void InstallInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // no SA_RESTART: a waiting prompt returns
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Enter on standard input: true; its end, an error or an interrupt: false.
bool WaitForEnter()
{
    char c = 0;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got != 1) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
    }
}

// By argument vector, never through a shell; the viewer is not waited for.
// Returns why it could not be started, or nothing.
std::string OpenWithXdgOpen(const std::string& path)
{
    const char* viewer = "xdg-open";
    std::vector<char> file(path.begin(), path.end());
    file.push_back('\0');
    char* const argv[] = {const_cast<char*>(viewer), file.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawnp(&child, viewer, nullptr, nullptr, argv, environ);
    if (error != 0) {
        return std::string("cannot start ") + viewer + ": " + std::strerror(error);
    }
    return {};
}

void Write(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv)
{
    InstallInterruptHandler();
    tolvane::cli::CliSystem system;
    system.settingsFile = tolvane::SettingsPath();
    std::error_code error;
    system.currentFolder = std::filesystem::current_path(error).string();
    system.stdinIsTerminal = isatty(STDIN_FILENO) == 1;
    system.stderrIsTerminal = isatty(STDERR_FILENO) == 1;
    system.waitForEnter = WaitForEnter;
    system.openViewer = OpenWithXdgOpen;
    system.out = [](std::string_view text) { Write(stdout, text); };
    system.err = [](std::string_view text) { Write(stderr, text); };
    return tolvane::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), system);
}
