// The primary screen as the windows see it: the desktop's primary RandR 1.5
// monitor, else the primary RandR output's rectangle, else the desktop's first
// monitor, else the first active output's, else the whole X screen.
#pragma once

#include <X11/Xlib.h>

#include "base/geometry.h"

Rect primaryScreenRect(Display* display);
