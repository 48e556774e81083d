#include "device/TesterHolder.h"

#include "common/EscapedText.h"

namespace tolvane {

std::string InUseLine(const TesterHolder& holder)
{
    std::string line = "the tester is in use by another program";
    if (holder.pid > 0) {
        line += " (pid " + std::to_string(holder.pid);
        if (!holder.program.empty()) {
            line += ", " + EscapedText(holder.program);  // a process names itself
        }
        line += ")";
    }
    return line;
}

std::optional<std::string> HolderNotice::Next(const std::optional<TesterHolder>& heldBy)
{
    // A pid that could not be read does not start a period of its own.
    const bool otherHolder = last_ && last_->pid != 0 && heldBy && heldBy->pid != 0 && last_->pid != heldBy->pid;
    const bool newPeriod = heldBy && (!last_ || otherHolder);
    last_ = heldBy;
    if (!newPeriod) {
        return std::nullopt;
    }
    return InUseLine(*heldBy);
}

} // namespace tolvane
