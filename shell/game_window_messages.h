// What the game window does with its messages, apart from the window system:
// the platform side (x11/, win32/) turns its events into these messages and
// carries out the few window operations asked for.
#pragma once

#include "base/geometry.h"

// Hidden and Shown: the window was minimised or unmapped, and came back.
enum class GameWindowMessage { Size, SetCursor, HotKey, NavigationRequest, Destroy, Hidden, Shown };

inline constexpr int kWindowedHotKeyId = 1;
inline constexpr int kWindowedWidth = 1440;
inline constexpr int kWindowedHeight = 1080;

// The developer's windowed mode: 1440 x 1080 centred on a screen of the
// given size, truncating toward zero.
Rect windowedPlacement(int screenWidth, int screenHeight);

class GameWindowOperations {
public:
    virtual ~GameWindowOperations() = default;
    virtual Rect clientBounds() = 0;
    virtual void setArrowCursor() = 0;
    // The primary screen's rectangle, read anew each time.
    virtual Rect primaryScreen() = 0;
    // Top-most, shown, at the placement (screen coordinates).
    virtual void placeTopMost(Rect placement) = 0;
    virtual void unregisterHotKey() = 0;
    virtual void postQuit() = 0;
};

// Handles one message; hotKeyId is the HotKey message's id. Returns the
// window procedure's result (1 for SetCursor, else 0).
long handleGameWindowMessage(GameWindowOperations& window, GameWindowMessage message, int hotKeyId = 0);
