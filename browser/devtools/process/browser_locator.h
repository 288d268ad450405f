// Which Chromium-family browser the shell drives. Linux: the first of the
// known names on PATH (browser_locator_linux.cpp).
#pragma once

#include <string>

namespace devtools {

// The browser program to start; empty when there is none.
std::string locateBrowser();
// The version the program tells of itself ("156.0.8078.149"); empty when it
// tells none.
std::string browserVersionOf(const std::string& program);
// Whether browserVersionOf starts the program (Linux: its --version).
bool versionQueryRunsTheBrowser();

}  // namespace devtools
