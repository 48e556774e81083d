/*
 * Supplies the fallback claim, which locks nothing: its result carries neither a holder nor an
 * error.
 */
#include "device/HidBackend.h"

namespace tolvane {

namespace {

class PrivateClaim final : public HidClaim {
public:
    bool Covers(const std::string&) const override { return true; }
};

} // namespace

HidClaimResult HidBackend::Claim(const std::string&)
{
    HidClaimResult result;
    result.claim = std::make_unique<PrivateClaim>();
    return result;
}

} // namespace tolvane
