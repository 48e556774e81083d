#include "cli/ProcessSystem.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ServiceState.h"
#include "app/Settings.h"

extern char** environ;

namespace tolvane::cli {

namespace {

static_assert(std::atomic<std::uint8_t>::is_always_lock_free, "the signal handler stores a byte");

void OnInterrupt(int) { ServiceState.RunningFlag.Clear(); }

// Enter on standard input: true; its end, an error or an interrupt: false.
bool WaitForEnter()
{
    char c = 0;
    for (;;) {
        if (read(STDIN_FILENO, &c, 1) != 1) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
    }
}

// By argument vector, never through a shell; the viewer is not waited for.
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

void InstallInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // no SA_RESTART: a waiting prompt returns
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

CliSystem ProcessSystem()
{
    CliSystem system;
    system.settingsFile = SettingsPath();
    std::error_code error;
    system.currentFolder = std::filesystem::current_path(error).string();
    system.stdinIsTerminal = isatty(STDIN_FILENO) == 1;
    system.stderrIsTerminal = isatty(STDERR_FILENO) == 1;
    system.waitForEnter = WaitForEnter;
    system.openViewer = OpenWithXdgOpen;
    system.out = [](std::string_view text) { Write(stdout, text); };
    system.err = [](std::string_view text) { Write(stderr, text); };
    return system;
}

} // namespace tolvane::cli
