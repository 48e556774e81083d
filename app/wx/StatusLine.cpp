/*
 * Picks the status line's text by priority on each call, so a notice runs out by comparing times
 * and needs no timer.
 */
#include "app/wx/StatusLine.h"

#include "app/wx/StatusTexts.h"

namespace tolvane::wx {

void StatusLine::Notice(std::string text, Clock::time_point now)
{
    notice_ = std::move(text);
    noticeUntil_ = now + noticeTime_;
}

std::string StatusLine::Shown(const std::string& connectionText, const std::optional<std::string>& running,
                              const std::optional<TesterHolder>& holder, bool connected, Clock::time_point now) const
{
    if (running) {
        return *running;
    }
    // A running job hides a notice without stopping its clock: given at second 10 for 6 seconds,
    // it is gone from second 16.
    if (!notice_.empty() && now < noticeUntil_) {
        return notice_;
    }
    if (holder && !connected) {
        return HolderText(*holder);
    }
    return connectionText;
}

} // namespace tolvane::wx
