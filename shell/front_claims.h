// How often the game window takes the front back from one other window: a
// window that keeps taking it back (a window manager that refuses, a program
// that raises itself on every change) is left in front after a few tries,
// rather than the two answering each other for ever.
#pragma once

#include <cstdint>
#include <vector>

class FrontClaims {
public:
    // Whether the game may take the front (stacking or keyboard) back from
    // window now (milliseconds): at most kTries times within kSpanMs for
    // the same window.
    bool mayClaimFrom(std::uint64_t window, std::uint64_t nowMs);

    static constexpr unsigned kTries = 3;
    static constexpr std::uint64_t kSpanMs = 5000;

private:
    struct Claim {
        std::uint64_t window;
        std::uint64_t atMs;
    };
    std::vector<Claim> recent_;
};
