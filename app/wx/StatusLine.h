#pragma once
// The status line's choice between its texts. The connection texts
// ("Verbindung hergestellt", "Nicht verbunden....") are the panel's own and
// stay in their place; in between, the line says what the worker is doing
// (while it does it), what a job just did (for a while, then the connection
// text comes back), and who holds a tester this program could not claim.
//
// Window thread only.

#include <chrono>
#include <optional>
#include <string>

#include "device/TesterHolder.h"

namespace tolvane::wx {

// How long a finished job's text stays before the connection text returns.
inline constexpr std::chrono::milliseconds kStatusNoticeTime = std::chrono::seconds(6);

class StatusLine {
public:
    using Clock = std::chrono::steady_clock;

    explicit StatusLine(std::chrono::milliseconds noticeTime = kStatusNoticeTime) : noticeTime_(noticeTime) {}

    // A text that stays for the notice time (a later one replaces it).
    void Notice(std::string text, Clock::time_point now);

    // What the line shows now: the worker's running job, else a fresh notice,
    // else the holder of a tester that is not ours, else the connection text.
    std::string Shown(const std::string& connectionText, const std::optional<std::string>& running,
                      const std::optional<TesterHolder>& holder, bool connected, Clock::time_point now) const;

private:
    std::chrono::milliseconds noticeTime_;
    std::string notice_;
    Clock::time_point noticeUntil_{};
};

} // namespace tolvane::wx
