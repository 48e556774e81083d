#pragma once
// Whether the service records also go to the systemd journal: yes unless the
// environment variable TOLVANE_JOURNAL or the setting "Journal" in section
// [history] of tolvane.INI says no ("0", "no", "off" or "false", in any
// case). Either one saying no is enough. Any thread.

#include <filesystem>
#include <string_view>

namespace tolvane {

inline constexpr const char* kJournalVariable = "TOLVANE_JOURNAL";
inline constexpr const char* kHistorySection = "history";
inline constexpr const char* kJournalKey = "Journal";

// Pure: from the variable's value (empty when unset) and the setting's.
bool JournalSwitchedOn(std::string_view variable, std::string_view setting);
// From this process's environment and the settings file.
bool JournalSwitchedOn(const std::filesystem::path& settingsFile);

} // namespace tolvane
