// The game window's X11 side as the splash window reaches it: its screen
// rectangle, the windows it owns, and the private navigation request.
#pragma once

#include <X11/Xlib.h>

#include <functional>

#include "shell/game_window_messages.h"

// The game window while it exists, else 0.
Window currentGameWindow();

// The primary screen's rectangle as read once for the game window.
Rect gameWindowScreenRect();

// An owned window goes with its owner: destroyOwned runs before the game
// window handles its own destruction.
void addOwnedWindow(Window owned, std::function<void()> destroyOwned);
void removeOwnedWindow(Window owned);
bool isOwnedWindow(Window window);

// Posts the navigation request (a private client message) to the game
// window; it arrives through the loop like any other message.
void postNavigationRequest(Window gameWindow);
