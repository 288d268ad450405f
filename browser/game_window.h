// The game window as the browser layer reaches it.
#pragma once

#include "base/geometry.h"

// The game window's client rectangle (left and top 0).
Rect gameWindowClientBounds(NativeWindow gameWindow);
// Destroys the game window, which ends the main loop (the page closed it).
void destroyGameWindow(NativeWindow gameWindow);
