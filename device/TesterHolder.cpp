#include "device/TesterHolder.h"

#include "common/EscapedText.h"
#include "common/Translatable.h"

namespace tolvane {

std::string InUseLine(const TesterHolder& holder, TextTranslation translate)
{
    if (holder.pid <= 0) {
        return translate(N_("the tester is in use by another program"));
    }
    const std::string pid = std::to_string(holder.pid);
    if (holder.program.empty()) {
        return FillIn(translate(N_("the tester is in use by another program (pid {1})")), {pid});
    }
    // A process names itself.
    return FillIn(translate(N_("the tester is in use by another program (pid {1}, {2})")),
                  {pid, EscapedText(holder.program)});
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
