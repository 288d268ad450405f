/*
 * Refuses a window's fourth claim within five seconds. Refused calls are not recorded, so they
 * never lengthen the wait.
 */
#include "shell/front_claims.h"

#include <algorithm>

bool FrontClaims::mayClaimFrom(std::uint64_t window, std::uint64_t nowMs) {
    // nowMs must not run backwards: the unsigned difference would wrap and drop the claim.
    std::erase_if(recent_, [nowMs](const Claim& claim) { return nowMs - claim.atMs >= kSpanMs; });
    const auto tries =
        std::count_if(recent_.begin(), recent_.end(), [window](const Claim& claim) { return claim.window == window; });
    if (static_cast<unsigned>(tries) >= kTries) return false;
    recent_.push_back({window, nowMs});
    return true;
}
