// The editor command's window on X11: a plain top-level window that the
// plug-in's editor puts its child window into.
#ifndef _WIN32
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "tools/host/editor_command.h"

namespace {

// Holds one X display connection and one top-level window on it. create opens both and returns
// once the window is mapped; after that pump drains the event queue, hands each event to the hook
// first, and sets closed_ on a close request or when the window is destroyed. capture reads the
// pixels back from the server and converts them to ARGB. destroy closes the connection and clears
// display_, which pump, resize and capture test before they touch the server.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

class X11HostWindow : public EditorHostWindow {
public:
    ~X11HostWindow() override { destroy(); }

    bool create(int32_t width, int32_t height, const std::string& title) override {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        // Xlib's default handler ends the process on a protocol error; with this one the failed
        // request is simply dropped. The handler applies to the whole process, not just to this
        // connection.
        XSetErrorHandler(ignoreErrors);
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, unsigned(width), unsigned(height),
                                      0, BlackPixel(display_, screen), BlackPixel(display_, screen));
        XStoreName(display_, window_, title.c_str());
        XSizeHints hints;
        std::memset(&hints, 0, sizeof hints);
        // Equal minimum and maximum sizes ask the window manager not to let the user resize the
        // window.
        hints.flags = PMinSize | PMaxSize;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        XSetWMNormalHints(display_, window_, &hints);
        deleteAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        // With this protocol set, the window manager sends a ClientMessage for the close button,
        // which pump recognises, instead of cutting the connection.
        XSetWMProtocols(display_, window_, &deleteAtom_, 1);
        // StructureNotifyMask must be selected before the window is mapped; otherwise MapNotify
        // would not arrive and the loop below would wait forever.
        XSelectInput(display_, window_, StructureNotifyMask | ExposureMask);
        XMapWindow(display_, window_);
        // Wait until the window is on screen, so the editor's child shows at once.
        for (;;) {
            XEvent e;
            // Blocks until an event comes. Events read before MapNotify are dropped here and do
            // not reach the hook.
            XNextEvent(display_, &e);
            if (e.type == MapNotify && e.xmap.window == window_) break;
        }
        width_ = width;
        height_ = height;
        return true;
    }

    void* parentHandle() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }
    intptr_t displayHandle() const override { return reinterpret_cast<intptr_t>(display_); }

    bool pump() override {
        if (!display_) return false;
        // XPending also flushes queued requests, and XNextEvent cannot block while it reports an
        // event.
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            if (eventHook_) eventHook_(&e);
            if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == deleteAtom_) closed_ = true;
            if (e.type == DestroyNotify && e.xdestroywindow.window == window_) closed_ = true;
        }
        return !closed_;
    }

    void resize(int32_t width, int32_t height) override {
        if (!display_) return;
        XSizeHints hints;
        std::memset(&hints, 0, sizeof hints);
        hints.flags = PMinSize | PMaxSize;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        // The size hints change before the size does, because the old ones still pin the window to
        // its former dimensions.
        XSetWMNormalHints(display_, window_, &hints);
        XResizeWindow(display_, window_, unsigned(width), unsigned(height));
        // Waits until the server has processed the resize.
        XSync(display_, False);
        width_ = width;
        height_ = height;
    }

    bool capture(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) override {
        if (!display_) return false;
        XSync(display_, False);
        // The size comes from the server, so the image request matches the window as it is now.
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, window_, &a)) return false;
        XImage* image = XGetImage(display_, window_, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image) return false;
        width = a.width;
        height = a.height;
        pixels.resize(size_t(width) * size_t(height));
        const unsigned long rm = image->red_mask, gm = image->green_mask, bm = image->blue_mask;
        // Moves one colour field down to bit 0 and scales it to 0..255. For mask 0xF800 the shift
        // is 11 and m is 31, so a field of 31 gives 255 and 16 gives 16 * 255 / 31 = 131.
        auto channel = [](unsigned long p, unsigned long mask) -> uint32_t {
            if (!mask) return 0;
            int shift = 0;
            while (!((mask >> shift) & 1)) ++shift;
            const unsigned long m = mask >> shift;
            return uint32_t(((p >> shift) & m) * 255 / m);
        };
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                pixels[size_t(y) * size_t(width) + size_t(x)] =
                    0xFF000000u | (channel(p, rm) << 16) | (channel(p, gm) << 8) | channel(p, bm);
            }
        XDestroyImage(image);
        return true;
    }

    void destroy() override {
        if (!display_) return;
        // The window has to go first, since the request needs the open connection.
        if (window_) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
        display_ = nullptr;
        window_ = 0;
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    Atom deleteAtom_ = 0;
    // Nothing clears this once it is set, so pump keeps returning false.
    bool closed_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace

std::unique_ptr<EditorHostWindow> createEditorHostWindow() { return std::make_unique<X11HostWindow>(); }
#endif
