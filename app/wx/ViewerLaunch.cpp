#include "app/wx/ViewerLaunch.h"

#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/wx/WindowTranslations.h"
#include "common/Translatable.h"
#include "common/WriteSignals.h"

namespace tolvane::wx {

Viewers::~Viewers() = default;

std::optional<ViewerFailure> Viewers::Open(const std::string& program, const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::string file = error ? path : absolute.string();
    std::string name = program;
    char* argv[] = {name.data(), file.data(), nullptr};
    pid_t pid = 0;
    if (const int failed = SpawnProgram(pid, program.c_str(), argv); failed != 0) {
        return ViewerFailure{file, program + ": " + std::strerror(failed)};
    }
    running_.push_back({pid, program, file});
    return std::nullopt;
}

std::vector<ViewerFailure> Viewers::Poll()
{
    std::vector<ViewerFailure> failures;
    for (auto viewer = running_.begin(); viewer != running_.end();) {
        int status = 0;
        const pid_t ended = waitpid(viewer->pid, &status, WNOHANG);
        if (ended == 0) {
            ++viewer;
            continue;
        }
        if (ended == viewer->pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            constexpr int kNotRun = 127;  // the shell's and posix_spawn's "could not be run"
            const std::string& program = viewer->program;
            const std::string reason =
                !WIFEXITED(status) ? FillIn(Tr("{1}: Signal {2}"), {program, std::to_string(WTERMSIG(status))})
                : WEXITSTATUS(status) == kNotRun
                    ? FillIn(Tr("{1} nicht ausf\xC3\xBChrbar"), {program})
                    : FillIn(Tr("{1}: Exit-Status {2}"), {program, std::to_string(WEXITSTATUS(status))});
            failures.push_back({viewer->path, reason});
        }
        viewer = running_.erase(viewer);
    }
    return failures;
}

} // namespace tolvane::wx
