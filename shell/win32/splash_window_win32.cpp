// The splash window's procedure: the 30 ms timer drives the portable
// sequence (splash_sequence.h); each frame is composed off screen with the
// GDI+ flat API and copied to the window in one BitBlt.
#include "shell/win32/win32_windows.h"

#include <objidl.h>
#include <gdiplus.h>

#include "base/win32/com_stream_win32.h"
#include "content/embedded_package.h"
#include "shell/splash_sequence.h"

namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

SplashSequence splashSequence;
GpImage* splashImage = nullptr;

void releaseSplashImage() {
    if (splashImage) GdipDisposeImage(splashImage);
    splashImage = nullptr;
}

// Decodes one picture of the package; the stream is let go as soon as GDI+
// holds its own reference. None when the resource is missing or broken.
GpImage* loadSplashImage(int resourceId) {
    const StreamRef resource = openResourceStream(resourceId);
    if (!resource) return nullptr;
    IStream* stream = comStreamFor(*resource);
    if (!stream) return nullptr;
    GpImage* image = nullptr;
    if (GdipLoadImageFromStream(stream, &image) != Ok) image = nullptr;
    stream->Release();
    return image;
}

// The picture at its own pixel size, centred on the frame, its alpha scaled
// by the opacity.
void drawSplashImage(GpGraphics* graphics, int frameWidth, int frameHeight, GpImage* image, float opacity) {
    if (!image || opacity <= 0.0f) return;
    UINT width = 0, height = 0;
    GdipGetImageWidth(image, &width);
    GdipGetImageHeight(image, &height);
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const SplashOrigin origin = splashImageOrigin(frameWidth, frameHeight, w, h);

    ColorMatrix matrix = {};
    for (int i = 0; i < 5; ++i) matrix.m[i][i] = 1.0f;
    matrix.m[3][3] = opacity;
    GpImageAttributes* attributes = nullptr;
    GdipCreateImageAttributes(&attributes);
    GdipSetImageAttributesColorMatrix(attributes, ColorAdjustTypeBitmap, TRUE, &matrix, nullptr,
                                      ColorMatrixFlagsDefault);
    GdipDrawImageRectRectI(graphics, image, origin.x, origin.y, w, h, 0, 0, w, h, UnitPixel, attributes, nullptr,
                           nullptr);
    GdipDisposeImageAttributes(attributes);
}

void onTimer(HWND window) {
    const SplashTick tick = splashTick(splashSequence, ::GetTickCount());
    if (tick.action == SplashTick::HandOff) {
        ::PostMessageW(::GetParent(window), kNavigationRequestMessage, 0, 0);
        ::DestroyWindow(window);
        return;
    }
    if (tick.action == SplashTick::LoadPictureAndRepaint) {
        releaseSplashImage();
        splashImage = loadSplashImage(tick.resourceId);
    }
    ::InvalidateRect(window, nullptr, FALSE);
}

void onPaint(HWND window) {
    PAINTSTRUCT paint;
    const HDC windowContext = ::BeginPaint(window, &paint);
    RECT client = {};
    ::GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;

    const HDC frame = ::CreateCompatibleDC(windowContext);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(windowContext, width, height);
    const HGDIOBJ previous = ::SelectObject(frame, bitmap);
    GpGraphics* graphics = nullptr;
    GdipCreateFromHDC(frame, &graphics);

    GpSolidFill* black = nullptr;
    GdipCreateSolidFill(0xFF000000, &black);
    GdipFillRectangleI(graphics, black, 0, 0, width, height);
    GdipDeleteBrush(black);

    // The tick is read anew: the opacity follows the paint, not the timer.
    const float opacity = fadeAlpha(::GetTickCount() - splashSequence.startTick);
    drawSplashImage(graphics, width, height, splashImage, opacity);

    ::BitBlt(windowContext, 0, 0, width, height, frame, 0, 0, SRCCOPY);
    GdipDeleteGraphics(graphics);
    ::SelectObject(frame, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(frame);
    ::EndPaint(window, &paint);
}

}  // namespace

LRESULT CALLBACK splashWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        splashSequence = SplashSequence {::GetTickCount(), -1};
        ::SetTimer(window, kSplashTimerId, kSplashTimerMilliseconds, nullptr);
        return 0;
    case WM_TIMER:
        onTimer(window);
        return 0;
    case WM_CLOSE:
        // Closed early: the game goes ahead as at the end of the sequence.
        ::KillTimer(window, kSplashTimerId);
        ::PostMessageW(::GetParent(window), kNavigationRequestMessage, 0, 0);
        ::DestroyWindow(window);
        return 0;
    case WM_PAINT:
        onPaint(window);
        return 0;
    case WM_SETCURSOR:
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        return 1;
    case WM_DESTROY:
        releaseSplashImage();
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}
