// The desktop's scale on X11: the Xft.dpi resource a desktop's settings
// daemon puts on the root window, and the primary monitor's physical width.
#pragma once

#include <X11/Xlib.h>

#include <optional>

// Read from the root window each time: XResourceManagerString keeps what the
// property held when the connection opened.
std::optional<double> desktopDpiSetting(Display* display);
// base/screen_scale.h's scales for this display.
double screenDesktopScale(Display* display);
double screenPictureScale(Display* display);
