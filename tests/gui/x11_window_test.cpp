// The X11 backend under a real X server (run the tests under xvfb-run): the
// child window shows the frame's surface, and mouse, wheel, keys and the
// popup menu arrive through the editor's idle.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "gui_support.h"

// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "support/HostWindow.h"

namespace {

class X11Window : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !(display = XOpenDisplay(nullptr))) GTEST_SKIP() << "no X display";
        parent = testsupport::createHostWindow(display, 300, 200);
    }
    void TearDown() override {
        if (!display) return;
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    // Idles until `done` holds or a second has passed.
    template <class F>
    bool idleUntil(CFrame& frame, F done) {
        for (int i = 0; i < 100; ++i) {
            frame.idle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void send(Window w, XEvent e) {
        e.xany.display = display;
        e.xany.window = w;
        XSendEvent(display, w, False, 0, &e);
        XFlush(display);
    }

    void button(Window w, int type, unsigned b, int x, int y, unsigned state = 0) {
        XEvent e{};
        e.type = type;
        e.xbutton.button = b;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.state = state;
        e.xbutton.same_screen = True;
        send(w, e);
    }

    void key(Window w, KeySym sym) {
        XEvent e{};
        e.type = KeyPress;
        e.xkey.keycode = XKeysymToKeycode(display, sym);
        e.xkey.same_screen = True;
        send(w, e);
    }

    uint32_t windowPixel(Window w, int x, int y) {
        XImage* img = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return 0;
        uint32_t p = uint32_t(XGetPixel(img, 0, 0)) & 0xFFFFFF;
        XDestroyImage(img);
        return p;
    }

    Display* display = nullptr;
    Window parent = 0;
};

}  // namespace

TEST_F(X11Window, ShowsTheSurfaceAndDeliversInput) {
    guitest::Recorder r;
    auto frame = std::make_unique<CFrame>(CRect(0, 0, 200, 100), reinterpret_cast<void*>(uintptr_t(parent)), nullptr);
    ASSERT_TRUE(frame->hasNativeWindow());
    Window child = Window(reinterpret_cast<uintptr_t>(frame->getBackend()->nativeWindow()));
    CBitmap* img = guitest::makeBitmap(20, 40, [](int, int y) { return y < 20 ? 0xFF2040A0u : 0xFFE0C020u; });
    auto* onoff = new COnOffButton(CRect(10, 10, 30, 30), &r, 1, img);
    auto* knob = new CKnob(CRect(50, 10, 80, 40), &r, 2);
    auto* edit = new CTextEdit(CRect(100, 10, 180, 30), &r, 3, "Init");
    frame->addView(onoff);
    frame->addView(knob);
    frame->addView(edit);
    img->forget();

    // The window comes up showing the surface.
    ASSERT_TRUE(idleUntil(*frame, [&] { return windowPixel(child, 20, 20) == 0x2040A0u; }));

    // A click toggles the button, the wheel turns the knob.
    button(child, ButtonPress, Button1, 20, 20);
    button(child, ButtonRelease, Button1, 20, 20, Button1Mask);
    ASSERT_TRUE(idleUntil(*frame, [&] { return onoff->getValue() == 1.0f; }));
    EXPECT_TRUE(idleUntil(*frame, [&] { return windowPixel(child, 20, 20) == 0xE0C020u; }));
    knob->setValue(0.5f);
    button(child, ButtonPress, Button4, 60, 20);
    ASSERT_TRUE(idleUntil(*frame, [&] { return knob->getValue() > 0.55f; }));
    // A vertical drag.
    button(child, ButtonPress, Button1, 60, 30);
    XEvent m{};
    m.type = MotionNotify;
    m.xmotion.x = 60;
    m.xmotion.y = 10;
    m.xmotion.state = Button1Mask;
    send(child, m);
    button(child, ButtonRelease, Button1, 60, 10, Button1Mask);
    ASSERT_TRUE(idleUntil(*frame, [&] { return knob->getValue() > 0.69f && !knob->isDragging(); }));

    // Our own text entry: click, type, Enter.
    button(child, ButtonPress, Button1, 120, 20);
    button(child, ButtonRelease, Button1, 120, 20, Button1Mask);
    ASSERT_TRUE(idleUntil(*frame, [&] { return edit->isEditing(); }));
    key(child, XK_4);
    key(child, XK_2);
    key(child, XK_Return);
    ASSERT_TRUE(idleUntil(*frame, [&] { return !edit->isEditing(); }));
    EXPECT_EQ(edit->text(), "42");

    frame.reset();
    Window root, up, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, parent, &root, &up, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(count, 0u);  // the child window went with the frame
}

TEST_F(X11Window, PopupMenuRunsUntilAnEntryIsPicked) {
    guitest::Recorder r;
    CFrame frame(CRect(0, 0, 200, 100), reinterpret_cast<void*>(uintptr_t(parent)), nullptr);
    ASSERT_TRUE(frame.hasNativeWindow());
    auto* menu = new COptionMenu(CRect(10, 10, 60, 24), &r, 1, nullptr, nullptr, kCheckStyle);
    for (int i = 0; i < 20; ++i) menu->addEntry(("item " + std::to_string(i)).c_str());
    menu->setNbItemsPerColumn(16);
    menu->setCurrent(0);
    frame.addView(menu);
    frame.idle();

    // A second connection plays the user: it finds the override-redirect
    // menu window, points at the third entry and releases the button there.
    std::atomic<bool> found{false};
    std::thread user([&] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        for (int attempt = 0; attempt < 200 && !found; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Window root = DefaultRootWindow(d), rr, pp, *kids = nullptr;
            unsigned n = 0;
            XQueryTree(d, root, &rr, &pp, &kids, &n);
            for (unsigned i = 0; i < n && !found; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, kids[i], &a) && a.override_redirect && a.map_state == IsViewable) {
                    found = true;
                    // Two columns of 16 rows.
                    int itemHeight = (a.height - 4) / 16;
                    XEvent e{};
                    e.type = MotionNotify;
                    e.xmotion.window = kids[i];
                    e.xmotion.x = 20;
                    e.xmotion.y = 2 + itemHeight * 2 + itemHeight / 2;
                    XSendEvent(d, kids[i], False, 0, &e);
                    XEvent b{};
                    b.type = ButtonRelease;
                    b.xbutton.window = kids[i];
                    b.xbutton.button = Button1;
                    b.xbutton.x = e.xmotion.x;
                    b.xbutton.y = e.xmotion.y;
                    XSendEvent(d, kids[i], False, 0, &b);
                    XFlush(d);
                    EXPECT_EQ((a.height - 4) % 16, 0);  // 16 rows: the first column is full
                }
            }
            if (kids) XFree(kids);
        }
        XCloseDisplay(d);
    });
    frame.dispatchMouseDown(CPoint(20, 15), kLButton);  // runs the menu until the pick
    frame.dispatchMouseUp(CPoint(20, 15), 0);
    user.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(r.calls.size(), 1u);
}

TEST_F(X11Window, AParentThatIsGoneLeavesTheFrameWithoutAWindow) {
    // A window id the server does not know (the host destroyed it) must be
    // refused cleanly: no native window, no crash while the display closes.
    const int screen = DefaultScreen(display);
    Window gone = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
    auto frame = std::make_unique<CFrame>(CRect(0, 0, 200, 100), reinterpret_cast<void*>(uintptr_t(gone)), nullptr);
    EXPECT_FALSE(frame->hasNativeWindow());
    frame->idle();
}

#endif
