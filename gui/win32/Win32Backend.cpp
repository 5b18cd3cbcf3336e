// The Win32 window backend: a child window of the host's window that paints
// from the frame's surface; mouse capture during drags; wheel messages;
// TrackPopupMenu for menus; a native EDIT control for in-place text entry.
// Messages arrive through the host's message loop on the user-interface thread.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/CFrame.h"
#include "gui/Controls.h"
#include "gui/FrameBackend.h"
#include "gui/Surface.h"
#include "platform/Utf16_win32.h"

namespace {

// Shows a software-rendered frame inside a window the host owns and turns that window's messages
// into calls on the frame. Pixels go from the frame's surface through blit() to the device
// context, started by present() or WM_PAINT; input goes from windowProc() to handle() and on to
// the frame. open() comes first and close() undoes it. A popup menu is measured and drawn through
// messages to that window, and an EDIT control laid over a text field posts its commit and cancel
// there.
const wchar_t kClassName[] = L"TolvaneFrameWindow";
// Posted by editProc() to the frame window rather than sent, so the edit control has left its own
// procedure before anything destroys it.
constexpr UINT kMsgEditCommit = WM_APP + 41;
constexpr UINT kMsgEditCancel = WM_APP + 42;
// Windows of the class that exist; the class is unregistered with the last,
// so a library unloaded and loaded again never meets a stale window procedure.
int gOpenWindows = 0;

// Asks which module contains this function's own address. In a library loaded by a host that is
// the library, not the executable. The window class is registered and removed under this handle,
// whose reference count stays unchanged, so nothing has to free it.
HMODULE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

using platform::win32::narrow;
using platform::win32::widen;

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_DPICHANGED_AFTERPARENT
#define WM_DPICHANGED_AFTERPARENT 0x02E3
#endif

// The DPI of the window's monitor where the system has per-monitor DPI
// (GetDpiForWindow, Windows 10), else the screen's logical DPI.
UINT windowDpi(HWND window) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up once at run time, because a direct import would keep the module from loading where
    // user32 lacks the function.
    static const DpiForWindow dpiForWindow = [] {
        HMODULE user = GetModuleHandleW(L"user32.dll");
        void* f = user ? reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")) : nullptr;
        return reinterpret_cast<DpiForWindow>(f);
    }();
    if (dpiForWindow && window)
        if (UINT dpi = dpiForWindow(window)) return dpi;
    HDC dc = GetDC(window);
    // Without a device context the answer is 96, which systemScale() turns into 1.0.
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(window, dc);
    return dpi > 0 ? UINT(dpi) : 96u;
}

// Alt has no MK_ flag in a mouse message, so it is read from the keyboard state instead, where the
// high bit means the key is down.
int32_t buttonsFromWParam(WPARAM w) {
    int32_t b = 0;
    if (w & MK_LBUTTON) b |= kLButton;
    if (w & MK_MBUTTON) b |= kMButton;
    if (w & MK_RBUTTON) b |= kRButton;
    if (w & MK_SHIFT) b |= kShift;
    if (w & MK_CONTROL) b |= kControl;
    if (GetKeyState(VK_MENU) & 0x8000) b |= kAlt;
    return b;
}

uint8_t keyModifiers() {
    uint8_t m = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000) m |= kKeyModShift;
    if (GetKeyState(VK_CONTROL) & 0x8000) m |= kKeyModControl;
    if (GetKeyState(VK_MENU) & 0x8000) m |= kKeyModAlternate;
    return m;
}

// Maps keys that act rather than type. The rest give kKeyNone, on which handle() leaves the
// key-down to the default handling and takes the character from WM_CHAR.
uint8_t virtualKey(WPARAM vk) {
    switch (vk) {
        case VK_BACK: return kKeyBack;
        case VK_TAB: return kKeyTab;
        case VK_RETURN: return kKeyReturn;
        case VK_ESCAPE: return kKeyEscape;
        case VK_END: return kKeyEnd;
        case VK_HOME: return kKeyHome;
        case VK_LEFT: return kKeyLeft;
        case VK_UP: return kKeyUp;
        case VK_RIGHT: return kKeyRight;
        case VK_DOWN: return kKeyDown;
        case VK_PRIOR: return kKeyPageUp;
        case VK_NEXT: return kKeyPageDown;
        case VK_DELETE: return kKeyDelete;
        default: return kKeyNone;
    }
}

class Win32Backend : public FrameBackend {
public:
    ~Win32Backend() override { close(); }

    // frame_ is set before the window is created, because CreateWindowExW() already sends
    // messages, which windowProc() passes on to handle() only when a frame is there.
    bool open(CFrame* frame, void* systemWindow) override {
        frame_ = frame;
        HWND parent = static_cast<HWND>(systemWindow);
        if (!parent || !IsWindow(parent)) return false;
        registerClass();
        const Surface& s = frame->getSurface();
        // `this` travels as the creation parameter, which windowProc() stores on WM_NCCREATE.
        // hwnd_ is still null while the creation messages arrive. WS_CLIPCHILDREN keeps the
        // frame's painting off the edit control.
        hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                std::max(1, s.width()), std::max(1, s.height()), parent, nullptr, thisModule(), this);
        if (hwnd_) ++gOpenWindows;
        return hwnd_ != nullptr;
    }

    // Can be called again, as the destructor does, because each handle is cleared once released.
    // The edit control goes first, while its parent still exists.
    void close() override {
        destroyEdit();
        if (hwnd_) {
            // Cuts the link to this object, so messages sent during destruction go to
            // DefWindowProcW() and not to the frame.
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            DestroyWindow(hwnd_);
            hwnd_ = nullptr;
            if (--gOpenWindows == 0) UnregisterClassW(kClassName, thisModule());
        }
        if (editBrush_) {
            DeleteObject(editBrush_);
            editBrush_ = nullptr;
        }
    }

    void present(const Surface& surface, const CRect& r) override {
        if (!hwnd_) return;
        HDC dc = GetDC(hwnd_);
        if (!dc) return;
        blit(dc, surface, r);
        ReleaseDC(hwnd_, dc);
    }

    void processEvents() override {}  // the host's message loop delivers them

    // Runs the menu modally and returns the chosen entry's index, or -1. During TrackPopupMenu()
    // the handlers of WM_MEASUREITEM and WM_DRAWITEM read activeMenu_, menuTexts_ and menuFont_,
    // so these are set before the call and cleared only after it.
    int32_t popupMenu(const PopupMenuRequest& request) override {
        if (!hwnd_ || request.entries.empty()) return -1;
        HMENU menu = CreatePopupMenu();
        if (!menu) return -1;
        int perColumn = request.itemsPerColumn > 0 ? request.itemsPerColumn : 0;
        menuTexts_.clear();
        for (size_t i = 0; i < request.entries.size(); ++i) {
            UINT flags = MF_STRING;
            // With 10 items per column, entries 10 and 20 start new columns; 0 or less means no
            // breaks.
            if (perColumn && i > 0 && i % size_t(perColumn) == 0) flags |= MF_MENUBARBREAK;
            if (i < request.checked.size() && request.checked[i]) flags |= MF_CHECKED;
            if (request.entries[i] == "-") {
                menuTexts_.emplace_back();  // keeps the texts by entry index
                // A separator keeps its column break but drops the check mark, and is drawn by the
                // system.
                AppendMenuW(menu, MF_SEPARATOR | (flags & MF_MENUBARBREAK), 0, nullptr);
                continue;
            }
            std::wstring text = widen(request.entries[i]);
            // Drawn by us (WM_MEASUREITEM / WM_DRAWITEM) in the menu's colours;
            // the item's data is its entry index.
            menuTexts_.push_back(text);
            // Command ids are the index plus one, since TrackPopupMenu() returns 0 for a dismissed
            // menu: entry 0 has id 1, and the final return subtracts it again.
            AppendMenuW(menu, flags | MF_OWNERDRAW, UINT_PTR(i + 1), reinterpret_cast<LPCWSTR>(i));
        }
        HBRUSH background = CreateSolidBrush(colorRef(request.background));
        MENUINFO info{};
        info.cbSize = sizeof info;
        info.fMask = MIM_BACKGROUND;
        info.hbrBack = background;
        SetMenuInfo(menu, &info);
        // A negative height asks for the character height in pixels, not the cell height.
        menuFont_ = CreateFontW(-request.fontSize, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS,
                                L"Segoe UI");
        activeMenu_ = &request;
        POINT p{request.position.h, request.position.v};
        ClientToScreen(hwnd_, &p);
        int cmd = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON,
                                 p.x, p.y, 0, hwnd_, nullptr);
        activeMenu_ = nullptr;
        DestroyMenu(menu);
        DeleteObject(background);
        if (menuFont_) DeleteObject(menuFont_);
        menuFont_ = nullptr;
        menuTexts_.clear();
        return cmd > 0 ? cmd - 1 : -1;
    }

    // Lays a native EDIT control over the field. An edit that is still open is dropped without a
    // commit; endTextEdit() has to run first to keep its text.
    bool beginTextEdit(CTextEdit* edit) override {
        if (!hwnd_ || !edit) return false;
        destroyEdit();
        CRect r = frame_->toWindow(edit->getViewSize());
        DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        if (edit->getHoriAlign() == kCenterText)
            style |= ES_CENTER;
        else if (edit->getHoriAlign() == kRightText)
            style |= ES_RIGHT;
        // Rounds to the nearest pixel: size 11 at zoom 1.5 gives 16.5 + 0.5, so 17. In a field 16
        // high the height then becomes 19 and the top moves up by one, which keeps the control
        // roughly centred.
        int pixels = std::max(1, int(fontPixelSize(edit->getFont()) * frame_->getZoom() + 0.5));
        int height = std::max(r.height(), pixels + 2);
        int top = r.top + (r.height() - height) / 2;
        editWindow_ = CreateWindowExW(0, L"EDIT", widen(edit->text()).c_str(), style, r.left + 1, top + 1,
                                      std::max(4, r.width() - 2), std::max(4, height - 2), hwnd_, nullptr,
                                      thisModule(), nullptr);
        if (!editWindow_) return false;
        editFont_ = CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
        if (editFont_) SendMessageW(editWindow_, WM_SETFONT, WPARAM(editFont_), TRUE);
        SendMessageW(editWindow_, EM_LIMITTEXT, CTextEdit::kMaxText, 0);
        SendMessageW(editWindow_, EM_SETSEL, 0, -1);
        // The pointer must be stored before the procedure is swapped, since editProc() finds its
        // backend through it. The swap returns the control's own procedure, which editProc() calls
        // for whatever it does not handle.
        SetWindowLongPtrW(editWindow_, GWLP_USERDATA, LONG_PTR(this));
        editProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(editWindow_, GWLP_WNDPROC, LONG_PTR(&editProc)));
        editing_ = edit;
        CColor b = edit->getBackColor();
        // The brush outlives destroyEdit(), so the previous edit's brush is released here and the
        // last one in close().
        if (editBrush_) DeleteObject(editBrush_);
        editBrush_ = CreateSolidBrush(RGB(b.red, b.green, b.blue));
        SetFocus(editWindow_);
        return true;
    }

    // Ignores a field other than the one being edited. The text is copied out before the control
    // that holds it is destroyed, then the frame's window gets the focus back.
    void endTextEdit(CTextEdit* edit, bool commit) override {
        if (edit != editing_ || !editWindow_) return;
        if (commit) {
            int n = GetWindowTextLengthW(editWindow_);
            // One extra element takes the terminating null: 5 characters need a buffer of 6, cut
            // back to 5 afterwards.
            std::wstring w(size_t(std::max(0, n)) + 1, L'\0');
            GetWindowTextW(editWindow_, &w[0], n + 1);
            w.resize(size_t(std::max(0, n)));
            edit->setEditText(narrow(w));
        }
        destroyEdit();
        if (hwnd_) SetFocus(hwnd_);
    }

    void resize(int32_t width, int32_t height) override {
        if (hwnd_) SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void* nativeWindow() const override { return hwnd_; }
    double systemScale() const override { return hwnd_ ? windowDpi(hwnd_) / 96.0 : 1.0; }

private:
    // The class is shared by the windows of this module, so a second backend finds it registered
    // and returns early.
    static void registerClass() {
        WNDCLASSEXW wc;
        ZeroMemory(&wc, sizeof wc);
        wc.cbSize = sizeof wc;
        HMODULE module = thisModule();
        if (GetClassInfoExW(module, kClassName, &wc)) return;
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &windowProc;
        wc.hInstance = module;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
    }

    static COLORREF colorRef(const CColor& c) { return RGB(c.red, c.green, c.blue); }

    /// A margin of the open popup in window pixels.
    LONG menuPixels(int v) const { return LONG(v * (activeMenu_ ? activeMenu_->scale : 1.0) + 0.5); }

    /// An entry of the open popup: its size, then its look.
    bool measureMenuItem(MEASUREITEMSTRUCT* m) {
        if (!activeMenu_ || m->CtlType != ODT_MENU || m->itemData >= menuTexts_.size()) return false;
        HDC dc = GetDC(hwnd_);
        HGDIOBJ old = menuFont_ ? SelectObject(dc, menuFont_) : nullptr;
        SIZE size{};
        const std::wstring& text = menuTexts_[m->itemData];
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        if (old) SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
        // Leaves room for the check mark and margins: at scale 1.5 the 28 becomes 42 and the 7
        // becomes 11.
        m->itemWidth = UINT(size.cx + menuPixels(28));
        m->itemHeight = UINT(std::max<LONG>(size.cy, activeMenu_->fontSize) + menuPixels(7));
        return true;
    }

    // Paints fill, check mark and text, in that order. The old pen is selected back before ours is
    // deleted, because a pen must not be deleted while a device context holds it.
    bool drawMenuItem(const DRAWITEMSTRUCT* d) {
        if (!activeMenu_ || d->CtlType != ODT_MENU || d->itemData >= menuTexts_.size()) return false;
        const PopupMenuRequest& r = *activeMenu_;
        const bool lit = (d->itemState & ODS_SELECTED) != 0;
        HBRUSH fill = CreateSolidBrush(colorRef(lit ? r.highlight : r.background));
        FillRect(d->hDC, &d->rcItem, fill);
        DeleteObject(fill);
        const COLORREF ink = colorRef(lit ? r.highlightText : r.text);
        if (d->itemState & ODS_CHECKED) {
            HPEN pen = CreatePen(PS_SOLID, int(menuPixels(2)), ink);
            HGDIOBJ oldPen = SelectObject(d->hDC, pen);
            // At scale 1, k is 4 and cx lies 8 from the left edge. The pen goes from (cx - 4, cy)
            // to (cx - 1, cy + 3) and up to (cx + 4, cy - 3), ending left of the text, which
            // starts at 16.
            const int k = int(menuPixels(4));
            const int cx = d->rcItem.left + int(menuPixels(8)), cy = (d->rcItem.top + d->rcItem.bottom) / 2;
            MoveToEx(d->hDC, cx - k, cy, nullptr);
            LineTo(d->hDC, cx - k / 4, cy + 3 * k / 4);
            LineTo(d->hDC, cx + k, cy - 3 * k / 4);
            SelectObject(d->hDC, oldPen);
            DeleteObject(pen);
        }
        HGDIOBJ oldFont = menuFont_ ? SelectObject(d->hDC, menuFont_) : nullptr;
        SetBkMode(d->hDC, TRANSPARENT);
        SetTextColor(d->hDC, ink);
        RECT text = d->rcItem;
        text.left += menuPixels(16);
        const std::wstring& s = menuTexts_[d->itemData];
        DrawTextW(d->hDC, s.c_str(), int(s.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);  // '&' as written
        if (oldFont) SelectObject(d->hDC, oldFont);
        return true;
    }

    // Copies an area to the same place in the window, unscaled. With a surface 300 high and an
    // area from 40 to 100, the source y is 300 - 100 = 200.
    static void blit(HDC dc, const Surface& surface, const CRect& area) {
        CRect r = area;
        r.bound(surface.bounds());
        if (r.isEmpty()) return;
        BITMAPINFO info;
        ZeroMemory(&info, sizeof info);
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = surface.width();
        info.bmiHeader.biHeight = -surface.height();  // top-down rows
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a row needs no padding, so the surface's memory fits as it is; BI_RGB makes
        // no use of the fourth byte.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // The whole top-down bitmap is handed over (scan lines 0 to height);
        // the source rectangle is then addressed as in a bottom-up one: its
        // y counts from the bottom edge of the bitmap.
        SetDIBitsToDevice(dc, r.left, r.top, DWORD(r.width()), DWORD(r.height()), r.left,
                          surface.height() - r.bottom, 0, UINT(surface.height()), surface.data(), &info,
                          DIB_RGB_COLORS);
    }

    // The control's own procedure is put back before DestroyWindow(), because the loss of focus
    // during destruction would otherwise make editProc() post another commit. The font goes after
    // the control that uses it.
    void destroyEdit() {
        if (editWindow_) {
            HWND w = editWindow_;
            editWindow_ = nullptr;
            SetWindowLongPtrW(w, GWLP_WNDPROC, LONG_PTR(editProc_));
            DestroyWindow(w);
        }
        if (editFont_) {
            DeleteObject(editFont_);
            editFont_ = nullptr;
        }
        editing_ = nullptr;
    }

    static LRESULT CALLBACK editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
        switch (msg) {
            // Claims keys such as Return, Escape and Tab, which a dialog's message loop would
            // otherwise take for itself.
            case WM_GETDLGCODE: return DLGC_WANTALLKEYS | CallWindowProcW(self->editProc_, hwnd, msg, wParam, lParam);
            case WM_KEYDOWN:
                if (wParam == VK_RETURN) {
                    PostMessageW(self->hwnd_, kMsgEditCommit, 0, 0);
                    return 0;
                }
                if (wParam == VK_ESCAPE) {
                    PostMessageW(self->hwnd_, kMsgEditCancel, 0, 0);
                    return 0;
                }
                break;
            case WM_CHAR:
                if (wParam == '\r' || wParam == 27) return 0;  // no beep
                break;
            // Losing the focus commits, as Return does. The message still goes on to the control
            // for its own clean-up.
            case WM_KILLFOCUS: PostMessageW(self->hwnd_, kMsgEditCommit, 0, 0); break;
            default: break;
        }
        return CallWindowProcW(self->editProc_, hwnd, msg, wParam, lParam);
    }

    // WM_NCCREATE brings the backend pointer, which is stored for later messages. Messages before
    // it, or after close() has cleared the pointer, get the default handling.
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(cs->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self || !self->frame_) return DefWindowProcW(hwnd, msg, wParam, lParam);
        return self->handle(hwnd, msg, wParam, lParam);
    }

    /// Asks for WM_MOUSELEAVE once the pointer leaves, unless already asked.
    void trackLeave(HWND hwnd) {
        // One request yields one WM_MOUSELEAVE, so the flag stays set until that message clears
        // it. After a failed request the next move tries again.
        if (trackingLeave_) return;
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = hwnd;
        trackingLeave_ = TrackMouseEvent(&track) != FALSE;
    }

    // Taking the focus also makes an open edit control lose it and so post its commit. Capture
    // keeps moves and the release coming while the pointer is outside the window; a capture
    // already held on this thread is left alone.
    void press(HWND hwnd, LPARAM lParam, WPARAM wParam, int32_t button) {
        SetFocus(hwnd);
        trackLeave(hwnd);
        if (!GetCapture()) SetCapture(hwnd);
        frame_->windowMouseDown(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)),
                                  buttonsFromWParam(wParam) | button);
    }

    // A button-up message lists the buttons still held. Releasing the right one while the left is
    // down leaves kLButton set, so capture stays until the last button is up.
    void release(LPARAM lParam, WPARAM wParam) {
        int32_t b = buttonsFromWParam(wParam);
        frame_->windowMouseUp(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), b);
        if (!(b & (kLButton | kMButton | kRButton)) && GetCapture() == hwnd_) ReleaseCapture();
    }

    LRESULT handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        switch (msg) {
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(hwnd, &ps);
                if (dc) {
                    // Brings the surface up to date before copying. BeginPaint() also marks the
                    // area as painted; without it WM_PAINT would keep coming.
                    frame_->update();
                    blit(dc, frame_->getSurface(),
                         CRect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom));
                }
                EndPaint(hwnd, &ps);
                return 0;
            }
            // Reports the background as erased, since an erase before the copy would flicker.
            case WM_ERASEBKGND: return 1;
            case WM_MEASUREITEM:
                if (measureMenuItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
                break;
            case WM_DRAWITEM:
                if (drawMenuItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
                break;
            case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK: press(hwnd, lParam, wParam, kLButton); return 0;
            case WM_RBUTTONDOWN:
            case WM_RBUTTONDBLCLK: press(hwnd, lParam, wParam, kRButton); return 0;
            case WM_MBUTTONDOWN:
            case WM_MBUTTONDBLCLK: press(hwnd, lParam, wParam, kMButton); return 0;
            case WM_LBUTTONUP:
            case WM_RBUTTONUP:
            case WM_MBUTTONUP: release(lParam, wParam); return 0;
            case WM_MOUSEMOVE:
                trackLeave(hwnd);
                frame_->windowMouseMoved(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), buttonsFromWParam(wParam));
                return 0;
            case WM_DPICHANGED:
            case WM_DPICHANGED_AFTERPARENT:
                // Moved to a monitor of another DPI (or its DPI changed).
                frame_->systemScaleChanged(windowDpi(hwnd) / 96.0);
                return 0;
            case WM_MOUSELEAVE:
                trackingLeave_ = false;
                frame_->dispatchMouseExited();
                return 0;
            case WM_CAPTURECHANGED:
                // Capture taken away mid-drag (a host dialog, say): end the drag.
                if (HWND(lParam) != hwnd) {
                    CPoint where;
                    frame_->getCurrentMouseLocation(where);
                    frame_->dispatchMouseUp(where, 0);
                }
                return 0;
            case WM_MOUSEWHEEL: {
                // Wheel messages carry screen coordinates, unlike the other mouse messages here.
                POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                ScreenToClient(hwnd, &p);
                // A wheel turn can come before any move (the pointer just
                // arrived): its readout must go when the pointer leaves.
                trackLeave(hwnd);
                // WHEEL_DELTA is 120, so one full notch gives 1.0 and a finer wheel's -60 gives
                // -0.5.
                float notches = float(GET_WHEEL_DELTA_WPARAM(wParam)) / float(WHEEL_DELTA);
                frame_->windowWheel(CPoint(p.x, p.y), notches, buttonsFromWParam(GET_KEYSTATE_WPARAM(wParam)));
                return 0;
            }
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN: {
                CKeyCode k;
                k.virt = virtualKey(wParam);
                k.modifier = keyModifiers();
                // Only an answer of 1 stops the key here; others reach DefWindowProcW(), which
                // system keys such as Alt+F4 depend on.
                if (k.virt != kKeyNone && frame_->dispatchKeyDown(k) == 1) return 0;
                break;
            }
            case WM_CHAR: {
                CKeyCode k;
                k.modifier = keyModifiers();
                // Ctrl+C arrives as 3, and 'a' + 3 - 1 gives 'c'.
                if (wParam >= 1 && wParam <= 26 && (k.modifier & kKeyModControl))
                    k.character = int32_t('a' + wParam - 1);  // Ctrl+letter arrives as its control code
                else if (wParam < 32 || wParam == 127)
                    return 0;  // handled as virtual keys
                else
                    k.character = int32_t(wParam);
                frame_->dispatchKeyDown(k);
                return 0;
            }
            case WM_CTLCOLOREDIT:
                // The returned brush fills the control's background, so it has to stay alive after
                // this call; editBrush_ keeps it.
                if (editing_ && HWND(lParam) == editWindow_) {
                    HDC dc = HDC(wParam);
                    CColor f = editing_->getFontColor(), b = editing_->getBackColor();
                    SetTextColor(dc, RGB(f.red, f.green, f.blue));
                    SetBkColor(dc, RGB(b.red, b.green, b.blue));
                    return LRESULT(editBrush_);
                }
                break;
            case kMsgEditCommit:
            case kMsgEditCancel:
                // Return and the loss of focus can both post a commit. If the edit has ended by
                // the time a message arrives, editing_ is null and nothing happens.
                if (editing_) frame_->dispatchEndTextEdit(editing_, msg == kMsgEditCommit);
                return 0;
            default: break;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    CFrame* frame_ = nullptr;
    HWND hwnd_ = nullptr;
    HWND editWindow_ = nullptr;
    HFONT editFont_ = nullptr;
    HBRUSH editBrush_ = nullptr;
    WNDPROC editProc_ = nullptr;
    CTextEdit* editing_ = nullptr;
    bool trackingLeave_ = false;
    const PopupMenuRequest* activeMenu_ = nullptr;  ///< while TrackPopupMenu runs
    std::vector<std::wstring> menuTexts_;             ///< by entry index
    HFONT menuFont_ = nullptr;
};

}  // namespace

// Each backend defines this same function, so a program can link only one of them.
std::unique_ptr<FrameBackend> createPlatformBackend() { return std::make_unique<Win32Backend>(); }
