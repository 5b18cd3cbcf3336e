// The editor command's window on Windows: a top-level window whose client
// area the plug-in's editor fills with its child window.
#ifdef _WIN32
#include <windows.h>

#include "platform/Utf16_win32.h"
#include "tools/host/editor_command.h"

namespace {

// Hosts the editor in a plain Win32 window driven by the command's own loop. create registers the
// class and shows the window, pump serves the thread's messages, and capture copies the client
// area into memory. A close request destroys nothing: windowProc leaves a property on the window,
// pump sees it and answers false, and the command then closes the editor and calls destroy.
const wchar_t* const kClassName = L"TolvaneHostEditorWindow";

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // The value only has to be non-null, because GetPropW answers null when the property is
        // absent.
        SetPropW(hwnd, L"TolvaneHostClosed", reinterpret_cast<HANDLE>(1));
        return 0;  // the command closes the editor first, then destroys the window
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class Win32HostWindow : public EditorHostWindow {
public:
    ~Win32HostWindow() override { destroy(); }

    bool create(int32_t width, int32_t height, const std::string& title) override {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = windowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kClassName;
        RegisterClassW(&wc);  // fails harmlessly when already registered
        RECT r = {0, 0, width, height};
        // There is no sizing border or maximise button, so the user cannot drag the window to
        // another size. WS_CLIPCHILDREN keeps the parent's painting off the editor's child window.
        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
        // Turns the wanted client rectangle into the outer one. left can go negative, so the size
        // is a difference: with 8 pixels on each side, 0 to 460 becomes -8 to 468, which is 476
        // wide.
        AdjustWindowRect(&r, style, FALSE);
        hwnd_ = CreateWindowExW(0, kClassName, platform::win32::widen(title).c_str(), style, 0, 0, r.right - r.left, r.bottom - r.top,
                                nullptr, nullptr, instance, nullptr);
        if (!hwnd_) return false;
        style_ = style;
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        UpdateWindow(hwnd_);
        return true;
    }

    void* parentHandle() const override { return hwnd_; }

    bool pump() override {
        MSG msg;
        // The null window handle takes in messages for every window of this thread, so the
        // editor's child windows and timers are served too.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return hwnd_ && IsWindow(hwnd_) && !GetPropW(hwnd_, L"TolvaneHostClosed");
    }

    void resize(int32_t width, int32_t height) override {
        RECT r = {0, 0, width, height};
        AdjustWindowRect(&r, style_, FALSE);
        SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    }

    bool capture(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) override {
        RECT client;
        if (!hwnd_ || !GetClientRect(hwnd_, &client)) return false;
        width = client.right - client.left;
        height = client.bottom - client.top;
        if (width <= 0 || height <= 0) return false;
        HDC windowDc = GetDC(hwnd_);
        HDC memoryDc = CreateCompatibleDC(windowDc);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bool ok = false;
        if (dib && bits) {
            HGDIOBJ old = SelectObject(memoryDc, dib);
            ok = BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != 0;
            // GDI may batch its drawing, so it is flushed before the bits are read directly.
            GdiFlush();
            const uint32_t* src = static_cast<const uint32_t*>(bits);
            pixels.assign(src, src + size_t(width) * size_t(height));
            for (uint32_t& p : pixels) p |= 0xFF000000u;
            // A bitmap must not be deleted while it is selected into a device context, so the old
            // one goes back first.
            SelectObject(memoryDc, old);
        }
        if (dib) DeleteObject(dib);
        DeleteDC(memoryDc);
        ReleaseDC(hwnd_, windowDc);
        return ok;
    }

    void destroy() override {
        // Can run twice: the command calls it, and the destructor calls it again and finds hwnd_
        // null.
        if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }

private:
    HWND hwnd_ = nullptr;
    DWORD style_ = 0;
};

}  // namespace

std::unique_ptr<EditorHostWindow> createEditorHostWindow() { return std::make_unique<Win32HostWindow>(); }
#endif
