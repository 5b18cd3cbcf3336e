#pragma once
// The host's side of an editor window, for tests and benchmarks that open the
// editor in a real window: the parent window a host hands to effEditOpen and
// the message handling a host's user-interface thread does.
#ifdef _WIN32
#include <windows.h>

namespace testsupport {

/// A top-level window of the given size, shown; null without a window station.
inline HWND createHostWindow(int width, int height, DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN) {
    static const char* const kClass = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TolvaneTestHost";
        RegisterClassA(&wc);
        return "TolvaneTestHost";
    }();
    HWND window = CreateWindowExA(0, kClass, "host", style, 0, 0, width, height, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window) ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

/// Delivers every message queued for this thread.
inline void pumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace testsupport

#else
#include <X11/Xlib.h>

namespace testsupport {

/// One connection for the whole program: an X server resets when its last
/// client goes, and a test opening right then would find no display. Null
/// without a display.
inline Display* sharedDisplay() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

/// An X error handler that ignores every error (windows a test destroys may
/// still get requests).
inline int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

/// A top-level window of the given size, mapped: returns once the server
/// reports it mapped.
inline Window createHostWindow(Display* display, int width, int height) {
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
                                              unsigned(height), 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify && e.xmap.window == window) break;
    }
    return window;
}

}  // namespace testsupport
#endif
