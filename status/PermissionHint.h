#pragma once
// The one hint at a missing udev rule: when discovery finds a tester that it
// may not open, the technician is told once per run, by a notice, which
// rule to install and where, besides the status line's "Nicht verbunden".
//
// Worker thread only (called by PollConnection when no tester was found).

#include <string>

#include "common/JobSink.h"
#include "device/CHidDevice.h"

namespace tolvane {

// The rule as the package installs it (res/ in the sources; `cmake --install`
// puts it into lib/udev/rules.d below its prefix).
inline constexpr const char* kUdevRuleFile = "70-tolvane-tester.rules";
inline constexpr const char* kUdevRuleFolder = "/usr/lib/udev/rules.d";

// The message, in German for the technician, naming the rule and its folder.
std::string PermissionHintText();

// Gives PermissionHintText() as a notice when the last discovery of device was
// refused for lack of permission and the hint has not been given in this run
// (sink.Run().permissionHintShown); returns whether it gave it.
bool HintAtMissingPermission(JobSink& sink, const CHidDevice& device);

} // namespace tolvane
