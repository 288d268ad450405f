// The window-manager conventions (ICCCM, EWMH, Motif hints) that stand in for
// Win32 window styles: class name, caption, no decorations, top-most, full
// screen, owner, the close command, the icon. Without a window manager they
// are inert properties; with one, they ask it for the same look.
#pragma once

#include <X11/Xlib.h>

#include "shell/game_window_messages.h"

#include <string>
#include <vector>

Atom internAtom(Display* display, const char* name);

struct WindowStates {
    bool above = false;
    bool fullscreen = false;
    bool skipTaskbar = false;
};

struct WindowIdentity {
    const char* className = "";
    std::string title;  // UTF-8; empty: no caption
    bool takesFocus = true;
};

// Properties a window carries from before it is mapped.
void setWindowIdentity(Display* display, Window window, const WindowIdentity& identity);
void removeDecorations(Display* display, Window window);
void setInitialStates(Display* display, Window window, WindowStates states);
void acceptCloseCommand(Display* display, Window window);
void setIcon(Display* display, Window window, const std::vector<unsigned long>& icon);
// Size hints that ask a window manager to take the position and size as given.
void setPlacementHints(Display* display, Window window, Rect placement);

// True when a window manager announces itself on the root window.
bool windowManagerRunning(Display* display);

// Whether window is a game or splash window by its class: another copy's,
// when it is not one of this shell's own. Two copies that each raised
// themselves over the other's windows would do so for ever.
bool isShellWindowClass(Display* display, Window window);
// Asks a running window manager to drop or add one _NET_WM_STATE value.
void changeState(Display* display, Window window, bool add, const char* state);
// Gives the window the input focus (through the window manager when there
// is one).
void activateWindow(Display* display, Window window);

// True for the close command: a WM_PROTOCOLS message carrying
// WM_DELETE_WINDOW.
bool isCloseCommand(Display* display, const XEvent& event);

// The window places its focus itself (ICCCM's globally active model): a
// window manager offers it the focus with WM_TAKE_FOCUS instead of setting
// it, so a click cannot take the focus from one of its inner windows.
void takeFocusWhenOffered(Display* display, Window window);
// True for such an offer; its time is the one to set the focus with.
bool isFocusOffer(Display* display, const XEvent& event, Time& time);

// Names the window on which the window's _NET_WM_USER_TIME is kept (EWMH).
void setUserTimeWindow(Display* display, Window window, Window userTimeWindow);
