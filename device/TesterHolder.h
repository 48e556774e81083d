#pragma once
// Who holds a tester that this program could not claim, the line that names
// them, and the notice that says it once per holding period. Pure; any one
// thread at a time.

#include <optional>
#include <string>

#include "common/Translatable.h"

namespace tolvane {

struct TesterHolder {
    int pid = 0;          // 0: not known (the holder left, or /proc hides it)
    std::string program;  // empty: not known

    bool operator==(const TesterHolder&) const = default;
};

// "the tester is in use by another program (pid 4711, tolvane)"; what is not
// known is left out. translate: the roof's, for a line it prints.
std::string InUseLine(const TesterHolder& holder, TextTranslation translate = Untranslated);

// Gives the line for the first discovery that finds the tester held, or held
// by another holder than before; nothing while the same holder keeps it, and
// nothing once it is let go (the next holding period is said again).
class HolderNotice {
public:
    std::optional<std::string> Next(const std::optional<TesterHolder>& heldBy);

private:
    std::optional<TesterHolder> last_;
};

} // namespace tolvane
