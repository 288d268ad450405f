/*
 * Opens a page window with a child window inside it and reports, as lines of text through a
 * callback, which keys arrive and how the page is then hosted, activated and scaled.
 * openPageWindow() stores both handles in shared variables that the window procedures and helpers
 * read, so it must come before openPlayWindows(), which does nothing without a page. Ordinary keys
 * from either window end in onPageKey(), which checks activation before it builds its report. Text
 * reported before setReporter() is dropped, and becomeDpiAware() belongs before the first window.
 */
#include "fake_windows_win32.h"

#include <cstdio>

namespace fakewin {

namespace {

constexpr UINT kOpenPlayWindows = WM_APP + 1;
constexpr const wchar_t* kWidgetClass = L"Chrome_WidgetWin_1";
constexpr const wchar_t* kLegacyClass = L"Chrome_RenderWidgetHostHWND";

// Null until created, and not reset when a window is destroyed, so a non-null handle does not
// prove that the window still exists.
HWND page = nullptr, legacy = nullptr, tooltip = nullptr, menu = nullptr, second = nullptr;
std::function<void(const std::string&)> reporter;

void report(const std::string& text) {
    if (reporter) reporter(text);
}

std::string classOf(HWND window) {
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

std::string sizeOf(HWND window) {
    RECT bounds = {};
    ::GetWindowRect(window, &bounds);
    char text[64];
    std::snprintf(text, sizeof text, "%ldx%ld", bounds.right - bounds.left, bounds.bottom - bounds.top);
    return text;
}

std::string placementOf(HWND window) {
    RECT bounds = {};
    ::GetWindowRect(window, &bounds);
    char text[64];
    std::snprintf(text, sizeof text, " at %ld,%ld", bounds.left, bounds.top);
    return sizeOf(window) + text;
}

// How the page's window sits in the shell's: a child, owned, or on its own.
std::string hosting() {
    // The child test comes first: GetParent gives the real parent only for a WS_CHILD window, and
    // such a window has no owner to ask for.
    if (::GetWindowLongPtrW(page, GWL_STYLE) & WS_CHILD) return "a child of " + classOf(::GetParent(page));
    if (const HWND owner = ::GetWindow(page, GW_OWNER)) return "owned by " + classOf(owner);
    return "on its own";
}

double devicePixelRatio() {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // Looked up at run time because older Windows lacks the function; the ratio is then 1.0.
    // Otherwise 96 DPI is the base, so 144 gives 1.5.
    const auto getDpi = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return getDpi ? getDpi(page) / 96.0 : 1.0;
}

// Chromium asks Windows whether its window is the active one.
bool pageActive() {
    // A child window can't be the active one, so this turns false once the page is made a child of
    // another window, even if it holds the focus.
    return page && ::GetActiveWindow() == page;
}

bool pageHasFocus() {
    const HWND focus = ::GetFocus();
    // Focus on the inner window counts as the page's own, since it covers the page's client area
    // when opened.
    return pageActive() && (focus == page || focus == legacy);
}

bool isModifier(WPARAM key) {
    switch (key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
        return true;
    default:
        return false;
    }
}

std::string keyName(WPARAM key) {
    char text[32];
    // With Ctrl held, the A key gives "key 0x41+ctrl". A negative GetKeyState means the key was
    // down when the current message was taken from the queue.
    std::snprintf(text, sizeof text, "key 0x%02X", static_cast<unsigned>(key));
    std::string name = text;
    if (::GetKeyState(VK_CONTROL) < 0) name += "+ctrl";
    if (::GetKeyState(VK_MENU) < 0) name += "+alt";
    if (::GetKeyState(VK_SHIFT) < 0) name += "+shift";
    return name;
}

void onPageKey(WPARAM key) {
    // A modifier pressed alone makes no report; it shows up as a suffix of the key pressed with
    // it.
    if (isModifier(key)) return;
    if (!pageActive()) {
        report(keyName(key) + " dropped: the page's window is not active (document.hasFocus() false)");
        return;
    }
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f", devicePixelRatio());
    std::string text = keyName(key) + " reached the page (document.hasFocus() " + (pageHasFocus() ? "true" : "false") +
                       "); page window " + hosting() + ", " + placementOf(page) + ", devicePixelRatio " + ratio;
    // The pop-ups may have been destroyed since they were opened, hence IsWindow as well as the
    // null check.
    if (tooltip && ::IsWindow(tooltip))
        text += "; tooltip " + sizeOf(tooltip) + " owned by " + classOf(::GetWindow(tooltip, GW_OWNER));
    if (menu && ::IsWindow(menu))
        text += "; menu " + sizeOf(menu) + " owned by " + classOf(::GetWindow(menu, GW_OWNER));
    report(text);
}

// With WS_CHILD in the style, the owner argument is the parent instead, and x and y count from its
// client area.
HWND create(DWORD extended, const wchar_t* className, DWORD style, int x, int y, int width, int height, HWND owner) {
    return ::CreateWindowExW(extended, className, L"", style, x, y, width, height, owner, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

// A tooltip and a menu over the page (owned pop-ups that never take the
// activation), and a new top-level window as a shortcut or window.open
// would open (it takes the activation, as a new window does).
void openPlayWindowsHere() {
    // The handle stays set after the tooltip is gone, so later loads don't open a new set.
    if (tooltip) return;  // once, at the first load
    // Screen coordinates, which is what WS_POPUP windows are placed by.
    RECT bounds = {};
    ::GetWindowRect(page, &bounds);
    tooltip = create(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kWidgetClass, WS_POPUP, bounds.left + 100,
                     bounds.top + 100, 160, 24, page);
    menu = create(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kWidgetClass, WS_POPUP, bounds.left + 300, bounds.top + 200, 200,
                  120, page);
    ::ShowWindow(tooltip, SW_SHOWNOACTIVATE);
    ::ShowWindow(menu, SW_SHOWNOACTIVATE);
    second = create(0, kWidgetClass, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 700, 500, nullptr);
    report(std::string("opened a tooltip, a menu and a second window") + (second ? "" : " (no second window)"));
}

std::function<void()> pageDestroyed;

LRESULT CALLBACK widgetProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Arrives by PostMessageW, so the pop-ups are created on the thread that owns the page's
    // window and pumps its messages.
    case kOpenPlayWindows:
        openPlayWindowsHere();
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (window == page)
            onPageKey(wParam);
        else if (!isModifier(wParam))
            report(keyName(wParam) + " reached a window other than the page's (" + sizeOf(window) + ")");
        // Goes on to DefWindowProcW, which turns Alt+F4 into a WM_CLOSE for this window.
        break;
    case WM_CLOSE:
        // Chromium closes a browser window it is told to close.
        report(window == second ? "second window closed"
               : window == page ? "the page's window was closed"
                                : "a window was closed (" + sizeOf(window) + ")");
        ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        // Other windows of this class, such as the tooltip, also end here, so only the page's
        // handle triggers the callback.
        if (window == page && pageDestroyed) pageDestroyed();
        return 0;  // the process ends by its pipe, not by its windows
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// The legacy window hands its input to the page's window.
LRESULT CALLBACK legacyProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled here rather than forwarded, so an ordinary key is reported once.
    if (message == WM_KEYDOWN) onPageKey(wParam);
    // System keys are passed on so that the page's procedure reports them and its default handling
    // acts on the page, not on the inner window.
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR)
        return ::SendMessageW(page, message, wParam, lParam);
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void onPageWindowDestroyed(std::function<void()> then) {
    pageDestroyed = std::move(then);
}

void setReporter(std::function<void(const std::string& text)> report) {
    reporter = std::move(report);
}

HWND openPageWindow() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW widget = {};
    widget.lpfnWndProc = widgetProcedure;
    widget.hInstance = instance;
    widget.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    widget.lpszClassName = kWidgetClass;
    ::RegisterClassW(&widget);
    WNDCLASSW legacyClass = {};
    legacyClass.lpfnWndProc = legacyProcedure;
    legacyClass.hInstance = instance;
    legacyClass.lpszClassName = kLegacyClass;
    ::RegisterClassW(&legacyClass);
    // A hidden window of the same class first, as Chromium has helpers of its own.
    create(0, kWidgetClass, WS_POPUP, 0, 0, 10, 10, nullptr);
    // The handle is assigned only when creation returns; messages sent during creation still find
    // page null.
    page = ::CreateWindowExW(0, kWidgetClass, L"Fake browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 800, 600,
                             nullptr, nullptr, instance, nullptr);
    RECT client = {};
    ::GetClientRect(page, &client);
    legacy = create(0, kLegacyClass, WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom, page);
    ::UpdateWindow(page);
    return page;
}

void openPlayWindows() {
    // Posting returns at once, so a caller on another thread doesn't wait for the windows to open.
    if (page) ::PostMessageW(page, kOpenPlayWindows, 0, 0);
}

void becomeDpiAware() {
    using SetContextFunction = BOOL(WINAPI*)(HANDLE);
    // Looked up at run time for the same reason as in devicePixelRatio(); where it is missing, the
    // process keeps the awareness it started with.
    const auto setContext = reinterpret_cast<SetContextFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (setContext) setContext(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)));
}

}  // namespace fakewin
