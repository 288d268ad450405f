// What the Win32 windows of the shell share among themselves: the class
// names, the private navigation message, the screen size read once at
// start-up and the two window procedures.
#pragma once

#include <windows.h>

inline constexpr const wchar_t* kGameClassName = L"gameClass";
inline constexpr const wchar_t* kSplashClassName = L"SplashClass";
inline constexpr const wchar_t* kGameWindowCaption = L"Quillora";
inline constexpr int kGameIconGroup = 110;

// Asks the game window for the navigation to the start URL; both parameters 0.
inline constexpr UINT kNavigationRequestMessage = WM_USER + 1;

struct ScreenSize {
    int width = 0, height = 0;
};
// The primary screen as read when the game window was created; the splash
// covers the same rectangle.
ScreenSize& startScreenSize();

// The session is ending: what onSessionEnd registered, which ends the process.
void runSessionEnd();

LRESULT CALLBACK gameWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK splashWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
