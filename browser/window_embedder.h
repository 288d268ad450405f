// The browser's native window inside the game window, as the DevTools core
// places it. One implementation per window system (X11:
// x11/window_embedder_x11.cpp). Windows are plain numbers; 0 is none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/geometry.h"

class WindowEmbedder {
public:
    virtual ~WindowEmbedder() = default;
    // Whether there is a window system to embed into (none when headless).
    virtual bool available() = 0;
    // The browser process's top-level window; 0 while it has none.
    virtual std::uint64_t find(int pid) = 0;
    // Whether window is (still) a child of parent.
    virtual bool isEmbedded(std::uint64_t window, NativeWindow parent) = 0;
    // Makes window a borderless child of parent at bounds.
    virtual void embed(std::uint64_t window, NativeWindow parent, Rect bounds) = 0;
    // Whether window sits exactly at bounds inside its parent.
    virtual bool hasBounds(std::uint64_t window, Rect bounds) = 0;
    // Whether the window itself is shown.
    virtual bool isShown(std::uint64_t window) = 0;
    virtual void setBounds(std::uint64_t window, Rect bounds) = 0;
    virtual void setVisible(std::uint64_t window, bool visible) = 0;
    // Hands keyboard focus to window.
    virtual void focus(std::uint64_t window) = 0;
    // Keeps the browser's own shortcuts from window (with developerKeys the
    // keys that open developer tools still reach it).
    virtual void keepShortcuts(std::uint64_t window, bool developerKeys) = 0;
    // Calls handler whenever keyboard focus reaches parent (a later call
    // replaces the handler).
    virtual void onFocusReaching(NativeWindow parent, std::function<void()> handler) = 0;
    // Takes window out of its parent and hides it, so that the parent's end
    // does not destroy it (nothing where the browser's window may go with it).
    virtual void release(std::uint64_t) {}
};

// The window system's embedder (X11 on Linux).
std::unique_ptr<WindowEmbedder> makeWindowEmbedder();
