#include "service/JournalSwitch.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "service/Settings.h"

namespace tolvane {

namespace {

bool SaysNo(std::string_view value)
{
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    for (const char* no : {"0", "no", "off", "false"}) {
        if (lower == no) {
            return true;
        }
    }
    return false;
}

} // namespace

bool JournalSwitchedOn(std::string_view variable, std::string_view setting)
{
    return !SaysNo(variable) && !SaysNo(setting);
}

bool JournalSwitchedOn(const std::filesystem::path& settingsFile)
{
    const char* variable = std::getenv(kJournalVariable);
    return JournalSwitchedOn(variable != nullptr ? variable : "",
                             settingsFile.empty() ? std::string()
                                                  : ReadSetting(settingsFile, kHistorySection, kJournalKey));
}

} // namespace tolvane
