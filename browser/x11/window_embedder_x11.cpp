// The browser's window in the game window on X11 (the calls themselves are
// in embed_window.cpp), on the shell's own display connection.
#include "browser/window_embedder.h"

#include "browser/x11/embed_window.h"
#include "base/x11/main_display.h"

namespace {

// Passes the calls on to x11embed with the shell's display. The object holds no state of its own:
// the focus handler lives in focusHandOff, shared by all instances. release is not overridden, so
// on X11 it does nothing.
class X11WindowEmbedder : public WindowEmbedder {
public:
    bool available() override { return display() != nullptr; }
    // Without a display this gives 0, as x11embed checks for null itself.
    std::uint64_t find(int pid) override { return x11embed::findBrowserWindow(display(), pid); }
    bool isEmbedded(std::uint64_t window, NativeWindow parent) override {
        return x11embed::isChildOf(display(), window, parent);
    }
    void embed(std::uint64_t window, NativeWindow parent, Rect bounds) override {
        x11embed::embedInto(display(), window, parent, bounds);
    }
    bool hasBounds(std::uint64_t window, Rect bounds) override {
        return x11embed::hasBounds(display(), window, bounds);
    }
    bool isShown(std::uint64_t window) override { return x11embed::isMapped(display(), window); }
    void setBounds(std::uint64_t window, Rect bounds) override {
        if (display()) x11embed::moveResize(display(), window, bounds);
    }
    void setVisible(std::uint64_t window, bool visible) override {
        if (display()) x11embed::setVisible(display(), window, visible);
    }
    void focus(std::uint64_t window) override { x11embed::focus(display(), window); }
    void keepShortcuts(std::uint64_t window, bool developerKeys) override {
        x11embed::grabBrowserShortcuts(display(), window, developerKeys);
    }
    void onFocusReaching(NativeWindow parent, std::function<void()> handler) override;

private:
    // Asked for at each call and not stored, so an embedder may be made before the connection
    // exists.
    static Display* display() { return mainDisplay(); }
};

// The loop keeps its observers for good: one is registered, and it calls
// the handler of the page embedded last.
struct FocusHandOff {
    // Set once and never cleared, so a second observer is not added.
    bool observing = false;
    // Focus reaching another window is ignored, including the parent of an earlier call.
    NativeWindow parent = 0;
    std::function<void()> handler;
};

FocusHandOff& focusHandOff() {
    static FocusHandOff handOff;
    return handOff;
}

// Replaces both parent and handler, whichever embedder set them before; the observer is registered
// at the first call only.
void X11WindowEmbedder::onFocusReaching(NativeWindow parent, std::function<void()> handler) {
    FocusHandOff& handOff = focusHandOff();
    handOff.parent = parent;
    handOff.handler = std::move(handler);
    if (handOff.observing) return;
    handOff.observing = true;
    // Captures nothing and looks the hand-off up for each event, so it sees later replacements and
    // does not depend on the embedder's lifetime.
    observeXEvents([](const XEvent& event) {
        FocusHandOff& current = focusHandOff();
        if (current.handler && x11embed::isFocusInOf(&event, current.parent)) {
            // Runs a copy, because the handler may itself call onFocusReaching, which would
            // replace the function while it is running.
            std::function<void()> handler = current.handler;
            handler();
        }
    });
}

}  // namespace

std::unique_ptr<WindowEmbedder> makeWindowEmbedder() {
    return std::make_unique<X11WindowEmbedder>();
}
