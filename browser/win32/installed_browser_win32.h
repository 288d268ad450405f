// Finding the installed Chromium-family browser on Windows without starting
// it: Microsoft Edge first, then Google Chrome, then Chromium, each by its
// App Paths registry entry (the machine's, then the user's) and then by its
// usual install folders. Windows (win32/browser_locator_win32.cpp).
#pragma once

#include <string>
#include <string_view>

// The browser executable's full path; empty when none is installed.
std::u16string findInstalledBrowser();

// The file version of an executable from its version resource
// ("149.0.3124.85"); empty when it has none.
std::u16string browserFileVersion(std::u16string_view path);
