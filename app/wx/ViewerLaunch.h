#pragma once
// Opens a file in the desktop's viewer (xdg-open, by argument vector, the
// path made absolute so it cannot read as an option) without waiting for it,
// and tells when the viewer could not be started or gave up: the program is
// missing, or it ended with a failure status (xdg-open finds no viewer).
// The viewers are this object's children until they end; Poll reaps them.
//
// Window thread only.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvane::wx {

inline constexpr const char* kViewerProgram = "xdg-open";

struct ViewerFailure {
    std::string path;
    std::string reason;
};

class Viewers {
public:
    Viewers() = default;
    Viewers(const Viewers&) = delete;
    Viewers& operator=(const Viewers&) = delete;
    ~Viewers();  // viewers still running are left to run; their end is not awaited

    // The failure at once when the program could not be started.
    std::optional<ViewerFailure> Open(const std::string& program, const std::string& path);
    // The viewers that have ended with a failure since the last call.
    std::vector<ViewerFailure> Poll();

private:
    struct Running {
        pid_t pid;
        std::string program;
        std::string path;
    };
    std::vector<Running> running_;
};

} // namespace tolvane::wx
