// The fake browser's windows, shaped as a Chromium-family browser's are on
// Windows: the page's top-level Chrome_WidgetWin_1 window with the legacy
// Chrome_RenderWidgetHostHWND child inside it, a hidden helper of the same
// class, and on request the windows a browser opens during play (a tooltip
// and a menu, owned WS_POPUP tool windows, and a second top-level window).
// Activation is modelled as Chromium has it: the page's window counts as
// active only when Windows says it is the active window, so keys reaching it
// otherwise are dropped and document.hasFocus() is false.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace fakewin {

// Where the window thread's findings go (as page messages to the shell).
void setReporter(std::function<void(const std::string& text)> report);
// Called on the window thread when the page's window is destroyed.
void onPageWindowDestroyed(std::function<void()> then);
// Opens the page's window with its legacy child; on the calling thread,
// which then runs the message loop.
HWND openPageWindow();
// From any thread: the tooltip, the menu and the second top-level window
// open on the page window's thread.
void openPlayWindows();
// Declares the process per-monitor DPI aware, as Chromium does (looked up
// at run time: older systems lack the call).
void becomeDpiAware();

}  // namespace fakewin
