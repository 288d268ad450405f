/*
 * Turns each window message into calls on the window operations or the browser controller. It
 * keeps no state of its own: developer mode and the controller are looked up anew, and size and
 * visibility changes are passed over while there is no controller.
 */
#include "shell/game_window_messages.h"

#include "browser/browser_state.h"
#include "shell/command_line.h"

Rect windowedPlacement(int screenWidth, int screenHeight) {
    // A 1920 x 1080 screen gives left 240 and top 0; a 1366 x 768 one gives -37 and -156, so the
    // edges lie off the screen.
    return rectAt((screenWidth - kWindowedWidth) / 2, (screenHeight - kWindowedHeight) / 2, kWindowedWidth,
                  kWindowedHeight);
}

long handleGameWindowMessage(GameWindowOperations& window, GameWindowMessage message, int hotKeyId) {
    const bool developer = launchSettings().developerMode;
    switch (message) {
    case GameWindowMessage::Size:
        // Before the controller exists the browser set-up sizes it itself.
        if (const ControllerRef& controller = browserState().controller) controller->setBounds(window.clientBounds());
        return 0;
    case GameWindowMessage::SetCursor:
        window.setArrowCursor();
        return 1;
    case GameWindowMessage::HotKey:
        if (developer && hotKeyId == kWindowedHotKeyId) {
            const Rect screen = window.primaryScreen();
            // The placement is relative to a screen at 0,0, so the screen's own corner is added
            // afterwards: a screen starting at 1920 and 1920 wide puts the left edge at 2160.
            const Rect centred = windowedPlacement(screen.width(), screen.height());
            window.placeTopMost(
                rectAt(screen.left + centred.left, screen.top + centred.top, centred.width(), centred.height()));
        }
        return 0;
    case GameWindowMessage::NavigationRequest:
        requestNavigation();
        return 0;
    case GameWindowMessage::Hidden:
    case GameWindowMessage::Shown:
        // The page is told through the browser's visibility, so a game
        // pauses while nobody sees it.
        if (const ControllerRef& controller = browserState().controller)
            controller->setIsVisible(message == GameWindowMessage::Shown);
        return 0;
    case GameWindowMessage::Destroy:
        if (developer) window.unregisterHotKey();
        window.postQuit();
        return 0;
    }
    return 0;
}
