// The X11 window backend: a child window of the host's window on a display
// connection of our own, drained without blocking from the editor's idle;
// popup menus in an override-redirect window of our own drawing; text entry
// through the keys delivered to the frame (CTextEdit edits in place).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gui/CFrame.h"
#include "gui/FrameBackend.h"
#include "gui/PopupMenuRenderer.h"
#include "gui/Surface.h"

namespace {

// X errors (a parent window the host already destroyed, say) must not reach
// Xlib's default handler, which exits the process. Ours is installed only
// while a backend call runs and records that an error happened.
int gErrorCount = 0;
// Runs the frame on an X server: opens a connection, creates a child window in the host's window,
// copies surface pixels to it and feeds X events to the frame. After open() has succeeded,
// processEvents() drains the queue through handle(), and present() sends pixels through
// ImagePutter. popupMenu() runs its own event loop on the same connection until the menu closes.
// Backend calls that send requests do so inside an ErrorScope, which has errors counted here
// instead of ending the process.
int recordError(Display*, XErrorEvent*) {
    ++gErrorCount;
    return 0;
}

// Installs recordError() and later puts the former handler back. X reports errors late, so the
// destructor first waits for the server with XSync(); errors from requests made inside the scope
// then still meet our handler. The display must stay open until the scope ends.
class ErrorScope {
public:
    explicit ErrorScope(Display* d) : display_(d) { previous_ = XSetErrorHandler(recordError); }
    ~ErrorScope() {
        if (display_) XSync(display_, False);
        XSetErrorHandler(previous_);
    }

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// The scale the desktop asks of applications: GDK_SCALE (whole numbers, as
// GTK takes it) where it is set, else the Xft.dpi resource over 96.
double desktopScale(Display* display) {
    // Text that is no number gives 0 and is passed over like other values outside 1 to 4; the
    // search then goes on to Xft.dpi, where 144 gives 1.5.
    if (const char* g = std::getenv("GDK_SCALE")) {
        const long v = std::strtol(g, nullptr, 10);
        if (v >= 1 && v <= 4) return double(v);
    }
    if (const char* dpi = XGetDefault(display, "Xft", "dpi")) {
        const double v = std::strtod(dpi, nullptr);
        if (v >= 48.0 && v <= 480.0) return v / 96.0;
    }
    return 1.0;
}

// X gives the state from just before the event: a press does not yet show its own button and a
// release still does. handle() corrects this with buttonBit().
int32_t buttonsFromState(unsigned state) {
    int32_t b = 0;
    if (state & Button1Mask) b |= kLButton;
    if (state & Button2Mask) b |= kMButton;
    if (state & Button3Mask) b |= kRButton;
    if (state & ShiftMask) b |= kShift;
    if (state & ControlMask) b |= kControl;
    if (state & Mod1Mask) b |= kAlt;
    return b;
}

int32_t buttonBit(unsigned button) {
    return button == Button1 ? kLButton : button == Button2 ? kMButton : button == Button3 ? kRButton : 0;
}

// Yields a virtual key or a character, not both, plus the modifiers. A key that gives neither,
// such as Shift alone, is dropped by handle().
CKeyCode keyFromEvent(XKeyEvent& e) {
    CKeyCode k;
    char buffer[16];
    KeySym sym = 0;
    int n = XLookupString(&e, buffer, sizeof buffer, &sym, nullptr);
    if (e.state & ShiftMask) k.modifier |= kKeyModShift;
    if (e.state & ControlMask) k.modifier |= kKeyModControl;
    if (e.state & Mod1Mask) k.modifier |= kKeyModAlternate;
    switch (sym) {
        case XK_Return: k.virt = kKeyReturn; return k;
        case XK_KP_Enter: k.virt = kKeyEnter; return k;
        case XK_Escape: k.virt = kKeyEscape; return k;
        case XK_BackSpace: k.virt = kKeyBack; return k;
        case XK_Delete: case XK_KP_Delete: k.virt = kKeyDelete; return k;
        case XK_Tab: k.virt = kKeyTab; return k;
        case XK_Left: case XK_KP_Left: k.virt = kKeyLeft; return k;
        case XK_Right: case XK_KP_Right: k.virt = kKeyRight; return k;
        case XK_Up: case XK_KP_Up: k.virt = kKeyUp; return k;
        case XK_Down: case XK_KP_Down: k.virt = kKeyDown; return k;
        case XK_Home: case XK_KP_Home: k.virt = kKeyHome; return k;
        case XK_End: case XK_KP_End: k.virt = kKeyEnd; return k;
        case XK_Page_Up: k.virt = kKeyPageUp; return k;
        case XK_Page_Down: k.virt = kKeyPageDown; return k;
        default: break;
    }
    // Three sources, tried in turn. 0xE9 is taken as it is; 0x01000142 loses its marker and
    // becomes U+0142; a keypad digit's keysym lies outside both ranges, so the byte from
    // XLookupString() is used. Taking the keysym first also makes Ctrl+C give 'c' and not control
    // code 3.
    if (sym >= 0x20 && sym <= 0xFF)
        k.character = int32_t(sym);  // Latin-1 keysyms are their code points
    else if ((sym & 0xFF000000u) == 0x01000000u)
        k.character = int32_t(sym & 0x00FFFFFF);  // Unicode keysyms
    else if (n == 1 && static_cast<unsigned char>(buffer[0]) >= 0x20)
        k.character = static_cast<unsigned char>(buffer[0]);
    return k;
}

// Converts ARGB pixels to the visual's format into an XImage and puts it.
class ImagePutter {
public:
    ImagePutter(Display* d, Visual* v, int depth) : display_(d), visual_(v), depth_(depth) {
        // With these masks the surface's pixels already have the visual's layout, so put() can
        // copy whole rows unchanged.
        standard_ = (depth == 24 || depth == 32) && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 &&
                    v->blue_mask == 0xFF;
        shift(v->red_mask, rShift_, rBits_);
        shift(v->green_mask, gShift_, gBits_);
        shift(v->blue_mask, bShift_, bBits_);
    }

    // Draws the rectangle `r` of the source at the same place in the target. `stride` counts
    // pixels, not bytes. Nothing is clipped here, so `r` must lie within the source.
    void put(Drawable target, GC gc, const uint32_t* pixels, int stride, const CRect& r) {
        if (r.isEmpty()) return;
        int w = r.width(), h = r.height();
        buffer_.resize(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const uint32_t* src = pixels + size_t(r.top + y) * size_t(stride) + r.left;
            uint32_t* dst = &buffer_[size_t(y) * size_t(w)];
            if (standard_) {
                std::memcpy(dst, src, size_t(w) * 4);
            } else {
                for (int x = 0; x < w; ++x) {
                    uint32_t p = src[x];
                    dst[x] = scale((p >> 16) & 255, rShift_, rBits_) | scale((p >> 8) & 255, gShift_, gBits_) |
                             scale(p & 255, bShift_, bBits_);
                }
            }
        }
        XImage* image = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0,
                                     reinterpret_cast<char*>(buffer_.data()), unsigned(w), unsigned(h), 32, w * 4);
        if (!image) return;
        if (!standard_ && depth_ <= 16) {
            // 15/16-bit visuals want 16-bit pixels: let Xlib pack them.
            image->data = nullptr;
            // XDestroyImage() frees the data an image points to, so the pointer is cleared first
            // wherever the memory belongs to a vector.
            XDestroyImage(image);
            // A line length of 0 lets Xlib work out the padded row size, from which the memory is
            // then allocated: 3 pixels of 16 bits take 6 bytes, padded to 8.
            image = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0, nullptr, unsigned(w), unsigned(h),
                                 32, 0);
            if (!image) return;
            std::vector<char> packed(size_t(image->bytes_per_line) * size_t(h));
            image->data = packed.data();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) XPutPixel(image, x, y, buffer_[size_t(y) * size_t(w) + size_t(x)]);
            XPutImage(display_, target, gc, image, 0, 0, r.left, r.top, unsigned(w), unsigned(h));
            image->data = nullptr;
            XDestroyImage(image);
            return;
        }
        // Names the byte order of our pixels, so Xlib can swap them for a server that uses the
        // other.
        image->byte_order = LSBFirst;
        XPutImage(display_, target, gc, image, 0, 0, r.left, r.top, unsigned(w), unsigned(h));
        image->data = nullptr;  // the buffer is ours
        XDestroyImage(image);
    }

private:
    // Finds how far the mask lies from bit 0 and how wide it is: 0xF800 gives s = 11 and bits = 5.
    // An empty mask returns early, since the search for a set bit would find none.
    static void shift(unsigned long mask, int& s, int& bits) {
        s = 0;
        bits = 0;
        if (!mask) return;
        while (!((mask >> s) & 1)) ++s;
        while ((mask >> (s + bits)) & 1) ++bits;
    }
    // Fits an 8-bit channel to the mask's width. For 5 bits at 11, 255 becomes 31 and then 0xF800;
    // for 10 bits at 20 it moves left by 22, so its top bit meets the top of the mask.
    static uint32_t scale(uint32_t c, int s, int bits) { return bits >= 8 ? (c << (s + bits - 8)) : ((c >> (8 - bits)) << s); }

    Display* display_;
    Visual* visual_;
    int depth_;
    bool standard_ = false;
    int rShift_ = 0, rBits_ = 0, gShift_ = 0, gBits_ = 0, bShift_ = 0, bBits_ = 0;
    std::vector<uint32_t> buffer_;
};

// Owns the display connection and the server objects made through it; the frame and the host's
// window are only referred to.
class X11Backend : public FrameBackend {
public:
    ~X11Backend() override { close(); }

    // On failure the display is closed and cleared again, so a later close() has nothing to do. On
    // success nothing is drawn yet: present() waits for mapped_, which the first MapNotify or
    // Expose event sets.
    bool open(CFrame* frame, void* systemWindow) override {
        frame_ = frame;
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        scale_ = desktopScale(display_);
        bool created = false;
        {
            // The scope syncs the display when it ends, so the display is
            // closed only after it.
            ErrorScope scope(display_);
            const int before = gErrorCount;
            int screen = DefaultScreen(display_);
            Window parent = systemWindow ? Window(reinterpret_cast<uintptr_t>(systemWindow)) : RootWindow(display_, screen);
            visual_ = DefaultVisual(display_, screen);
            depth_ = DefaultDepth(display_, screen);
            const Surface& s = frame->getSurface();
            XSetWindowAttributes attributes;
            std::memset(&attributes, 0, sizeof attributes);
            attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                    KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask |
                                    LeaveWindowMask;
            attributes.background_pixel = BlackPixel(display_, screen);
            window_ = XCreateWindow(display_, parent, 0, 0, unsigned(std::max(1, s.width())),
                                    unsigned(std::max(1, s.height())), 0, CopyFromParent, InputOutput,
                                    CopyFromParent, CWEventMask | CWBackPixel, &attributes);
            // XCreateWindow() returns an id even if the server then refuses the request, so a
            // round trip is needed before the error count can tell whether the window exists.
            XSync(display_, False);
            created = window_ && gErrorCount == before;
            if (created) {
                gc_ = XCreateGC(display_, window_, 0, nullptr);
                putter_ = std::make_unique<ImagePutter>(display_, visual_, depth_);
                XMapWindow(display_, window_);
                XFlush(display_);
            } else if (window_) {
                XDestroyWindow(display_, window_);
            }
        }
        if (!created) {
            window_ = 0;
            XCloseDisplay(display_);
            display_ = nullptr;
            return false;
        }
        return true;
    }

    // The connection's file descriptor, which an event loop can watch to learn when
    // processEvents() has work; -1 while closed.
    int eventSource() const override { return display_ ? ConnectionNumber(display_) : -1; }

    // The focus goes back first, while window and display still exist. The scope has to end before
    // XCloseDisplay(), because its destructor uses the display. If the host has already destroyed
    // its window, and ours with it, the resulting errors are only counted.
    void close() override {
        if (!display_) return;
        wantKeyboard(false);
        {
            ErrorScope scope(display_);
            if (gc_) XFreeGC(display_, gc_);
            if (window_) XDestroyWindow(display_, window_);
        }
        gc_ = nullptr;
        window_ = 0;
        putter_.reset();
        XCloseDisplay(display_);
        display_ = nullptr;
    }

    // Does nothing until the window is mapped, since the server would discard the pixels; the
    // redraw on MapNotify makes up for it.
    void present(const Surface& surface, const CRect& r) override {
        if (!display_ || !window_ || !mapped_) return;
        ErrorScope scope(display_);
        CRect area = r;
        area.bound(surface.bounds());
        putter_->put(window_, gc_, surface.data(), surface.width(), area);
        XFlush(display_);
    }

    // XPending() does not wait, so the loop ends when the queue is empty and control returns to
    // the caller.
    void processEvents() override {
        if (!display_) return;
        ErrorScope scope(display_);
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            handle(e);
        }
    }

    void resize(int32_t width, int32_t height) override {
        if (!display_ || !window_) return;
        ErrorScope scope(display_);
        // X rejects a width or height of 0, hence the lower limit of 1.
        XResizeWindow(display_, window_, unsigned(std::max(1, width)), unsigned(std::max(1, height)));
        XFlush(display_);
    }

    void* nativeWindow() const override { return window_ ? reinterpret_cast<void*>(uintptr_t(window_)) : nullptr; }
    double systemScale() const override { return scale_; }

    // Takes the keyboard focus for text entry or hands it back. Repeated calls with true keep the
    // window that was remembered first.
    void wantKeyboard(bool want) override {
        if (!display_ || !window_) return;
        ErrorScope scope(display_);
        if (want) {
            // Typing goes to the field being edited even when the host keeps
            // the focus on its own window; the host gets it back afterwards.
            if (!holdingFocus_) {
                int revert = 0;
                XGetInputFocus(display_, &previousFocus_, &revert);
                holdingFocus_ = true;
            }
            XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        } else if (holdingFocus_) {
            holdingFocus_ = false;
            // The focus is returned only if we still have it; if it has moved to another window
            // meanwhile, it stays there. Without a usable previous window it goes to PointerRoot,
            // where keys follow the pointer.
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display_, &focus, &revert);
            if (focus == window_) {
                if (previousFocus_ != 0 && previousFocus_ != window_ && previousFocus_ != PointerRoot)
                    XSetInputFocus(display_, previousFocus_, RevertToParent, CurrentTime);
                else
                    XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
            }
        }
        XFlush(display_);
    }

    /// The focus the host had before text entry took it (for tests).
    bool holdsKeyboard() const { return holdingFocus_; }

    int32_t popupMenu(const PopupMenuRequest& request) override;

private:
    // Each case checks the event's window first, so late events of a popup menu that has just
    // closed are ignored.
    void handle(XEvent& e) {
        switch (e.type) {
            case MapNotify:
                if (e.xmap.window == window_) {
                    mapped_ = true;
                    frame_->redraw();
                }
                break;
            case UnmapNotify:
                if (e.xunmap.window == window_) mapped_ = false;
                break;
            case Expose:
                if (e.xexpose.window == window_) {
                    mapped_ = true;
                    CRect r(e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height);
                    frame_->invalidWindowRect(r);
                }
                break;
            case ButtonPress: {
                if (e.xbutton.window != window_) break;
                CPoint where(e.xbutton.x, e.xbutton.y);
                // X reports wheel turns as presses of buttons 4 and 5. Each counts as one whole
                // notch and must not become a mouse-down.
                if (e.xbutton.button == Button4 || e.xbutton.button == Button5) {
                    frame_->windowWheel(where, e.xbutton.button == Button4 ? 1.0f : -1.0f,
                                          buttonsFromState(e.xbutton.state));
                    break;
                }
                // With Shift held, a left press arrives with only ShiftMask set and becomes kShift
                // | kLButton.
                int32_t b = buttonsFromState(e.xbutton.state) | buttonBit(e.xbutton.button);
                frame_->windowMouseDown(where, b);
                break;
            }
            case ButtonRelease: {
                // Wheel turns send releases too. They had no mouse-down, so they are dropped.
                if (e.xbutton.window != window_ || e.xbutton.button > Button3) break;
                int32_t b = buttonsFromState(e.xbutton.state) & ~buttonBit(e.xbutton.button);
                frame_->windowMouseUp(CPoint(e.xbutton.x, e.xbutton.y), b);
                break;
            }
            case MotionNotify: {
                if (e.xmotion.window != window_) break;
                // Only the latest position of a burst of motion matters.
                XEvent next;
                while (XCheckTypedWindowEvent(display_, window_, MotionNotify, &next)) e = next;
                frame_->windowMouseMoved(CPoint(e.xmotion.x, e.xmotion.y), buttonsFromState(e.xmotion.state));
                break;
            }
            case LeaveNotify:
                // Grabs, such as the one in popupMenu(), cause leave events as well, but with
                // another mode; the pointer has not really left then.
                if (e.xcrossing.window == window_ && e.xcrossing.mode == NotifyNormal) frame_->dispatchMouseExited();
                break;
            case KeyPress: {
                if (e.xkey.window != window_) break;
                CKeyCode k = keyFromEvent(e.xkey);
                if (k.character || k.virt) frame_->dispatchKeyDown(k);
                break;
            }
            case KeyRelease: {
                if (e.xkey.window != window_) break;
                CKeyCode k = keyFromEvent(e.xkey);
                if (k.character || k.virt) frame_->dispatchKeyUp(k);
                break;
            }
            default: break;
        }
    }

    CFrame* frame_ = nullptr;
    Display* display_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 24;
    Window window_ = 0;
    GC gc_ = nullptr;
    bool mapped_ = false;
    bool holdingFocus_ = false;
    // Filled in when holdingFocus_ becomes true and read when the focus is given back.
    Window previousFocus_ = 0;
    double scale_ = 1.0;
    std::unique_ptr<ImagePutter> putter_;
};

// --- Popup menu ---------------------------------------------------------------

int32_t X11Backend::popupMenu(const PopupMenuRequest& request) {
    // Blocks until an entry is picked or the menu is dismissed, and returns the entry's index or
    // -1.
    if (!display_ || !window_ || request.entries.empty()) return -1;
    ErrorScope scope(display_);
    const int count = int(request.entries.size());
    PopupMenuLayout layout = layoutPopupMenu(request);

    int screen = DefaultScreen(display_);
    Window root = RootWindow(display_, screen);
    int rootX = 0, rootY = 0;
    Window child;
    // The menu is a child of the root window, so the host's window cannot cut it off; its position
    // must therefore be in root coordinates.
    XTranslateCoordinates(display_, window_, root, request.position.h, request.position.v, &rootX, &rootY, &child);
    int sw = DisplayWidth(display_, screen), sh = DisplayHeight(display_, screen);
    int w = layout.width(), h = layout.height();
    // Keeps the menu on the screen: 200 wide at x 1800 on a 1920 screen moves to 1720. A menu
    // wider than the screen starts at 0.
    rootX = std::max(0, std::min(rootX, sw - w));
    // A menu that would run past the bottom opens upwards: 300 high at y 900 on a 1080 screen
    // starts at 900 - 300 - 16 = 584.
    if (rootY + h > sh) rootY = std::max(0, rootY - h - 16);

    XSetWindowAttributes a;
    std::memset(&a, 0, sizeof a);
    // Keeps the window manager from placing or decorating the menu.
    a.override_redirect = True;
    a.save_under = True;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   StructureNotifyMask;
    Window menu = XCreateWindow(display_, root, rootX, rootY, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWSaveUnder | CWEventMask, &a);
    if (!menu) return -1;
    GC gc = XCreateGC(display_, menu, 0, nullptr);
    XMapRaised(display_, menu);
    // With owner events off, pointer events go to the menu wherever the pointer is, with positions
    // relative to it. That is how a click outside is noticed.
    XGrabPointer(display_, menu, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XGrabKeyboard(display_, menu, False, GrabModeAsync, GrabModeAsync, CurrentTime);

    Surface surface(w, h);
    ImagePutter putter(display_, visual_, depth_);
    int highlight = request.current >= 0 && request.current < count ? request.current : -1;
    auto paint = [&]() {
        drawPopupMenu(surface, request, layout, highlight);
        putter.put(menu, gc, surface.data(), surface.width(), surface.bounds());
        XFlush(display_);
    };
    int result = -1;
    bool done = false, moved = false;
    auto opened = std::chrono::steady_clock::now();
    while (!done) {
        // XPending() comes before poll() because Xlib may already have read events into its own
        // queue, where the socket no longer shows them.
        if (XPending(display_) == 0) {
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, 50);
            continue;
        }
        XEvent e;
        XNextEvent(display_, &e);
        // Events of the frame's window arrive here too. Exposed areas are passed on to the frame
        // so that they get repainted; the others are dropped while the menu is open.
        if (e.xany.window != menu) {
            if (e.type == Expose && e.xany.window == window_)
                frame_->invalidWindowRect(CRect(e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                                          e.xexpose.y + e.xexpose.height));
            continue;
        }
        switch (e.type) {
            case Expose:
            case MapNotify: paint(); break;
            case MotionNotify: {
                int i = layout.hit(e.xmotion.x, e.xmotion.y, count);
                if (i >= 0 && request.entries[size_t(i)] == "-") i = -1;
                moved = true;
                if (i != highlight) {
                    highlight = i;
                    paint();
                }
                break;
            }
            case ButtonPress: {
                bool inside = e.xbutton.x >= 0 && e.xbutton.y >= 0 && e.xbutton.x < w && e.xbutton.y < h;
                if (!inside) done = true;  // a click outside dismisses
                break;
            }
            case ButtonRelease: {
                int i = layout.hit(e.xbutton.x, e.xbutton.y, count);
                // The release of the click that opened the menu does not pick,
                // unless the mouse was dragged onto an entry.
                auto held = std::chrono::steady_clock::now() - opened;
                // A click released after 100 ms without motion leaves the menu open; a release
                // after 300 ms picks the entry under the pointer.
                if (i >= 0 && request.entries[size_t(i)] != "-" && (moved || held > std::chrono::milliseconds(250))) {
                    result = i;
                    done = true;
                }
                break;
            }
            case KeyPress: {
                KeySym sym = XLookupKeysym(&e.xkey, 0);
                if (sym == XK_Escape) {
                    done = true;
                } else if (sym == XK_Return || sym == XK_KP_Enter) {
                    // With nothing highlighted this is -1, the same as a dismissal.
                    result = highlight;
                    done = true;
                } else if (sym == XK_Down || sym == XK_Up) {
                    int step = sym == XK_Down ? 1 : -1;
                    int i = highlight;
                    // Skips separators and wraps around: with 4 entries, Down from 3 gives (3 + 1
                    // + 4) % 4 = 0. Adding count keeps Up from 0 out of the negative. The limit on
                    // n ends the search even if there are only separators.
                    for (int n = 0; n < count; ++n) {
                        i = (i + step + count) % count;
                        if (request.entries[size_t(i)] != "-") break;
                    }
                    highlight = i;
                    paint();
                } else if (sym == XK_Right || sym == XK_Left) {
                    // Moves by layout.rows entries: with 10 rows, Right from 3 gives 13. A target
                    // outside the list leaves the highlight where it was.
                    int i = highlight < 0 ? 0 : highlight + (sym == XK_Right ? layout.rows : -layout.rows);
                    if (i >= 0 && i < count) highlight = i;
                    paint();
                }
                break;
            }
            default: break;
        }
    }
    // Until the grabs are released, other programs get neither keyboard nor mouse, so each way out
    // of the loop has to pass here.
    XUngrabPointer(display_, CurrentTime);
    XUngrabKeyboard(display_, CurrentTime);
    XFreeGC(display_, gc);
    XDestroyWindow(display_, menu);
    XFlush(display_);
    return result;
}

}  // namespace

// No connection is made yet; that happens in open(). The caller owns the backend, whose destructor
// closes it.
std::unique_ptr<FrameBackend> createPlatformBackend() { return std::make_unique<X11Backend>(); }
