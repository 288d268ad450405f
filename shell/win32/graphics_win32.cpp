// GDI+ for the splash: started once before the first window, shut down after
// the message loop. A failed start is not examined; the splash then shows
// black.
#include "shell/shell_platform.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

namespace {
ULONG_PTR graphicsToken = 0;
}

void startGraphics() {
    Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread on
    Gdiplus::GdiplusStartup(&graphicsToken, &input, nullptr);
}

void stopGraphics() {
    if (graphicsToken) Gdiplus::GdiplusShutdown(graphicsToken);
    graphicsToken = 0;
}
