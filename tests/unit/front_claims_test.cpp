// The game window's claims on the front: a few per window, then the window
// is left alone until the span has passed; other windows count apart.
#include <gtest/gtest.h>

#include "shell/front_claims.h"

TEST(FrontClaims, AFewTriesPerWindowWithinTheSpan) {
    FrontClaims claims;
    const struct {
        std::uint64_t window;
        std::uint64_t atMs;
        bool allowed;
        const char* why;
    } steps[] = {
        {1, 1000, true, "first"},
        {1, 1100, true, "second"},
        {2, 1150, true, "another window counts apart"},
        {1, 1200, true, "third"},
        {1, 1300, false, "a fourth within the span: a fight"},
        {1, 5999, false, "still within the first claim's span"},
        {1, 6000, true, "the first claim's span is over"},
        {2, 6100, true, "the other window has tries to spare"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(claims.mayClaimFrom(step.window, step.atMs), step.allowed) << step.why << " at " << step.atMs;
}
