// The primary screen as the windows see it: the primary RandR output's
// rectangle, else the first active output's, else the whole X screen.
#pragma once

#include <X11/Xlib.h>

#include "base/geometry.h"

Rect primaryScreenRect(Display* display);
