// The browser's native window in the game window, through the window
// embedder: searched for until it shows (and taken back in whenever it is
// no longer our child), sized and shown as asked, given the keyboard.
#include "browser/devtools/protocol/browser_link.h"
#include "browser/devtools/process/loop_access.h"
#include "base/os.h"
#include "diagnostics/session_log.h"

namespace devtools {

namespace {
constexpr unsigned kQuickSearchMs = 10000;
}  // namespace

void BrowserLink::searchWindow(NativeWindow parent, std::uint64_t quickUntil) {
    // Without a window system (headless) there is no window to take in.
    if (!embedder_->available() || !parent || gone_) return;
    const std::uint64_t now = tickCount64();
    if (quickUntil == 0) quickUntil = now + kQuickSearchMs;
    // The browser's window is looked for again and again: it appears a little
    // after the first answer, a window manager that saw its first map may take
    // it into a frame of its own after we took it in, and the browser may
    // replace it. Each time it is not our child it is taken (back) in.
    const std::uint64_t window = embedder_->find(process_->pid());
    if (window && (window != window_.window || !embedder_->isEmbedded(window, parent))) {
        window_.window = window;
        embedder_->embed(window, parent, window_.bounds);
        if (!window_.visible) embedder_->setVisible(window, false);
        keepShortcuts();
        // Keyboard focus that reaches the game window goes on to the page.
        std::weak_ptr<BrowserLink> weak = weak_from_this();
        embedder_->onFocusReaching(window_.parent, [weak] {
            auto self = weak.lock();
            if (self && self->window_.window) self->focusPage();
        });
        focusPage();
    } else if (window) {
        // A browser in kiosk mode that finds no window manager to make it full
        // screen falls back to a size of its own: it fills the game window.
        const Rect& bounds = window_.bounds;
        if (bounds.right > bounds.left && !embedder_->hasBounds(window, bounds)) embedder_->setBounds(window, bounds);
        // The browser may withdraw its window while it is being taken in (it
        // saw the unmap that let a window manager go of it): show it again.
        if (window_.visible && !embedder_->isShown(window)) embedder_->setVisible(window, true);
    }
    // A browser that shows no window in the quick search still loads the
    // page; the search goes on slowly, and the log says it once.
    if (!window_.window && now >= quickUntil && !window_.missingReported) {
        window_.missingReported = true;
        logFormat(u"[WEBVIEW2 ERROR] the browser's window could not be embedded: none of its processes showed one "
                  u"in %u s; the page runs without it",
                  kQuickSearchMs / 1000);
    }
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    loop::startTimer(now < quickUntil ? 20 : 1000, [weak, parent, quickUntil] {
        if (auto self = weak.lock()) self->searchWindow(parent, quickUntil);
    });
}

// Chromium takes keys only while its window counts as active, which focus
// alone does not make it: a window it was told to give up (as while it was
// being taken in) ignores the keyboard until it is activated again. The tab
// is brought to the front (which activates its window) and the focus is
// handed to that window.
void BrowserLink::focusPage() {
    if (!embedder_->available() || !window_.window || gone_) return;
    if (!page_.session.empty()) connection_.send("Page.bringToFront", {}, page_.session);
    embedder_->focus(window_.window);
}

// Once the settings are final (the bridge is built from them) and for each
// window the browser shows, its shortcuts are kept from it when accelerator
// keys are off.
void BrowserLink::keepShortcuts() {
    if (!embedder_->available() || !window_.window || !documents_.bridgeAdded || settings.acceleratorKeys ||
        window_.shortcutsKeptFrom == window_.window)
        return;
    window_.shortcutsKeptFrom = window_.window;
    embedder_->keepShortcuts(window_.window, settings.devTools);
}

void BrowserLink::setBounds(Rect bounds) {
    window_.bounds = bounds;
    if (window_.window) embedder_->setBounds(window_.window, bounds);
}

void BrowserLink::setVisible(bool visible) {
    const bool changed = window_.visible != visible;
    window_.visible = visible;
    if (window_.window) embedder_->setVisible(window_.window, visible);
    // The page hears it as its own visibility (the bridge's hook).
    if (changed && !page_.session.empty()) {
        std::string expression = "globalThis.";
        expression += kBindingName;
        expression += visible ? "Visibility?.(false)" : "Visibility?.(true)";
        connection_.send("Runtime.evaluate", object({{"expression", Value(expression)}}), page_.session);
    }
}

}  // namespace devtools
