#include "common/SystemReason.h"

#include <string.h>

namespace tolvane {

std::string SystemReason(int error)
{
    // strerrordesc_np is never translated, unlike strerror.
    if (const char* description = strerrordesc_np(error)) {
        return description;
    }
    return "error " + std::to_string(error);
}

} // namespace tolvane
