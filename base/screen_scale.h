// The desktop's scale factor, as the splash and the browser use it.
#pragma once

#include <optional>
#include <string_view>

// The Xft.dpi value of an X resource database text; none when it is not set
// or not a usable number.
std::optional<double> xftDpiSetting(std::string_view resources);

// The scale the desktop asks for: its DPI setting over 96, limited to 0.5..4;
// 1 without one.
double desktopScale(std::optional<double> dpiSetting);

// The scale that keeps a picture's intended physical size: the desktop's
// DPI setting when there is one, else the monitor's pixels per physical inch
// over 96 where its physical width is known, to a quarter and limited to 1..4
// (a physical size may be wrong, never by that much below 96 DPI); else 1.
double pictureScale(std::optional<double> dpiSetting, int widthPixels, int widthMillimetres);
