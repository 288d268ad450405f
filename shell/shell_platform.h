// The windowing side of the process lifecycle, one implementation per target
// (x11/shell_platform_x11.cpp, win32/). The lifecycle fixes the order; these
// carry out the steps.
#pragma once

#include "browser/browser_platform.h"

#include <functional>

// The drawing library's process-wide start and stop (GDI+ on Windows;
// Cairo needs none).
void startGraphics();
void stopGraphics();

// The window classes of the game window and then of the splash window;
// false when the windowing system cannot be reached at all.
bool registerWindowClasses();

// The game window over the primary screen, top-most and shown, with the
// developer hot key in developer builds; 0 when it cannot be created.
NativeWindow createGameWindow();

// The splash over the same screen, owned by the game window and above it,
// not activated. It runs and ends itself.
void createSplashWindow(NativeWindow gameWindow);

// Runs the main loop until the game window has been destroyed.
void runMessageLoop();

// What to do when the window system goes away under a running loop (the X
// server ends): run from the loop's next turn, never from inside the call
// that found the loss. Windows has no such event.
void onWindowSystemLost(std::function<void()> handler);

// What to do when the user's session ends under a running loop (Windows:
// WM_ENDSESSION, at log-off or shut-down): run inside the notification, as
// the process may be ended once it returns; the handler ends the process.
// On Linux a session's end comes as a signal (the same close as the close
// command) or as the X server going away.
void onSessionEnd(std::function<void()> handler);

// Lets go of the windowing system once nothing uses it any more.
void closeWindowing();
