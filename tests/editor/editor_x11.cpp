// The product's editor through the real X11 backend, inside a window this test
// plays host for: pixels on screen, synthesised mouse input, host values,
// MIDI learn, the copy and paste keys, and repeated opening and closing.
// Needs a display (run under Xvfb); skipped without one.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeHost.h"
#include "editor/Editor.h"
#include "editor/controls/ModuleSelector.h"
#include "gui/vstgui.h"
#include "plugin/PluginGlobals.h"
#include "tolvane/TolvanePlugin.h"
#include "skins/SkinLoader.h"
#include "skins/SkinResources.h"

// Last: Xlib's macros (None, Bool, ...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "support/HostWindow.h"

namespace {



// Runs the plug-in and its editor inside a host window on a real X server. The fixture drives the
// editor through the effect's dispatcher and sends synthetic X events to its child window, and
// idle calls give it the chance to handle them. openEditor must come before the input helpers,
// because it records the child window they address. Drawing tests capture the parent window and
// compare it with the frame's surface; the others read back the plug-in, the controls, the MIDI
// learn map or the keyboard focus. Each opening creates a new child window, so the tests that
// reopen the editor go through openEditor again.
std::string shippedSkin(const char* name) {
    return std::string(TOLVANE_BINARY_DIR) + "/out/skins/" + name;
}

class X11EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = testsupport::sharedDisplay();
        // Leaves SetUp with the plug-in and editor pointers null. TearDown still runs, and its own
        // check of the display keeps it from touching them.
        if (!display) GTEST_SKIP() << "no X display " << (getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
        // Xlib's default handler ends the process on a protocol error, for instance when a window
        // vanishes between being listed and being queried.
        XSetErrorHandler(testsupport::ignoreXErrors);
        // Settings go to a folder of the test's own, never the user's.
        configDir = std::string(TOLVANE_BINARY_DIR) + "/editor-x11-config";
        // Set before the plug-in is created, so its constructor already sees the test's folder.
        // The 1 replaces a value that is already set.
        setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);

        plugin = new TolvanePlugin(FakeHost::callback());
        PluginGlobals& g = pluginGlobals();
        g.skinList = {shippedSkin("Tolvane/skin.txt"), shippedSkin("Nocturne.psk")};
        plugin->setSkinIndex(0);
        effect = plugin->getAeffect();
        editor = dynamic_cast<Editor*>(plugin->getEditor());
        ASSERT_NE(editor, nullptr);

        // Exactly the editor's size at 100 percent, so that a capture of the parent holds the
        // editor's pixels and no border.
        parent = testsupport::createHostWindow(display, 460, 420);
    }

    void TearDown() override {
        if (!display) return;
        // The editor closes first, while its parent window and the plug-in still exist; the parent
        // window goes last.
        if (editor && editor->getFrame()) dispatch(effEditClose);
        delete plugin;  // deletes the editor
        XDestroyWindow(display, parent);
        XSync(display, False);
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    void openEditor() {
        // The display pointer travels in the value argument and the parent's window id in the
        // pointer argument.
        ASSERT_EQ(dispatch(effEditOpen, 0, reinterpret_cast<VstIntPtr>(display),
                           reinterpret_cast<void*>(static_cast<uintptr_t>(parent))),
                  1);
        ASSERT_NE(editor->getFrame(), nullptr);
        ASSERT_TRUE(editor->getFrame()->hasNativeWindow());
        // Recorded anew at each opening. The id from an earlier opening names a window that is
        // gone.
        child = static_cast<Window>(reinterpret_cast<uintptr_t>(editor->getFrame()->getBackend()->nativeWindow()));
        idle(10);
    }

    /// The host's idle calls, as a GUI thread makes them.
    void idle(int times = 3) {
        for (int i = 0; i < times; ++i) {
            // Waits until the server has processed what was sent on this connection, so the events
            // are on their way to the editor before its idle call looks for them.
            XSync(display, False);
            dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    /// The pixels of the host window, as shown.
    std::vector<uint32_t> capture(int32_t& w, int32_t& h) {
        XSync(display, False);
        XWindowAttributes a;
        XGetWindowAttributes(display, parent, &a);
        w = a.width;
        h = a.height;
        std::vector<uint32_t> px(size_t(w) * size_t(h));
        // The image of a window includes the visible parts of its children, so reading the parent
        // shows the editor inside it.
        XImage* image = XGetImage(display, parent, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        // The size has already been stored in w and h when the picture is empty, so a caller that
        // checks the width alone does not notice a failed capture.
        if (!image) return {};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu;
        XDestroyImage(image);
        return px;
    }

    // `state` holds the buttons and modifiers as they were just before the event, which is the X
    // convention: 0 for a press, and the button's own mask for a drag or a release. `button` has
    // no effect on a motion event.
    void send(int type, int x, int y, unsigned state, unsigned button = Button1) {
        XEvent e{};
        if (type == MotionNotify) {
            e.xmotion.type = MotionNotify;
            e.xmotion.display = display;
            e.xmotion.window = child;
            e.xmotion.x = x;
            e.xmotion.y = y;
            e.xmotion.state = state;
            e.xmotion.same_screen = True;
            XSendEvent(display, child, False, PointerMotionMask, &e);
        } else {
            e.xbutton.type = type;
            e.xbutton.display = display;
            e.xbutton.window = child;
            e.xbutton.x = x;
            e.xbutton.y = y;
            e.xbutton.state = state;
            e.xbutton.button = button;
            e.xbutton.same_screen = True;
            XSendEvent(display, child, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        }
        XFlush(display);
    }

    // The result is in frame coordinates, which match window pixels at 100 percent zoom.
    CPoint centreOf(int32_t tag) {
        const CRect& r = editor->findMainControl(tag)->getViewSize();
        return CPoint(r.left + r.width() / 2, r.top + r.height() / 2);
    }

    // Idles between press and release, so the editor handles them as two steps. A popup opened by
    // the press or the release runs its loop inside one of these idles. The release mask is chosen
    // for buttons 1 and 3.
    void clickAt(const CPoint& p, unsigned button) {
        send(ButtonPress, p.h, p.v, 0, button);
        idle();
        send(ButtonRelease, p.h, p.v, button == Button1 ? Button1Mask : Button3Mask, button);
        idle();
    }

    /// Types `keys` into the next popup menu that appears (from a connection
    /// of its own, while the popup's loop runs in this thread); join it after
    /// the click that opens the popup. Gives up after two seconds.
    static std::thread keysToNextPopup(std::vector<KeySym> keys) {
        // The keys are captured by value, since the thread outlives this call.
        return std::thread([keys] {
            Display* d = XOpenDisplay(nullptr);
            if (!d) return;
            const Window root = DefaultRootWindow(d);
            Window menu = 0;
            // 200 attempts with a pause of 10 ms make up the two seconds.
            for (int attempt = 0; attempt < 200 && !menu; ++attempt) {
                Window r = 0, p = 0, *children = nullptr;
                unsigned count = 0;
                if (XQueryTree(d, root, &r, &p, &children, &count)) {
                    for (unsigned i = 0; i < count && !menu; ++i) {
                        XWindowAttributes a;
                        // Popup menus bypass the window manager, so they are direct children of
                        // the root with override_redirect set. Requiring a viewable one passes
                        // over popups that exist but are not shown yet.
                        if (XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
                            menu = children[i];
                    }
                    if (children) XFree(children);
                }
                if (!menu) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Without a popup the loop sends nothing and just runs out, so joining the thread
            // cannot hang on it.
            for (KeySym sym : keys) {
                XEvent e{};
                e.xkey.type = KeyPress;
                e.xkey.display = d;
                e.xkey.window = menu;
                e.xkey.root = root;
                e.xkey.keycode = XKeysymToKeycode(d, sym);
                e.xkey.same_screen = True;
                if (menu) XSendEvent(d, menu, False, KeyPressMask, &e);
                XFlush(d);
                // A short gap lets the menu's loop take one key before the next arrives.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            XCloseDisplay(d);
        });
    }

    /// A key typed into the editor's own window (it has the keyboard focus).
    void typeKey(KeySym sym, unsigned state) {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = display;
            e.xkey.window = child;
            e.xkey.root = DefaultRootWindow(display);
            e.xkey.state = state;
            // A key event carries a keycode, not a symbol. The receiver works out the symbol from
            // the keycode and the modifier state.
            e.xkey.keycode = XKeysymToKeycode(display, sym);
            e.xkey.same_screen = True;
            XSendEvent(display, child, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        XFlush(display);
        idle();
    }

    Display* display = nullptr;
    Window parent = 0;
    Window child = 0;
    std::string configDir;
    FakeHost host;
    TolvanePlugin* plugin = nullptr;
    AEffect* effect = nullptr;
    Editor* editor = nullptr;
};

TEST_F(X11EditorTest, ScreenShowsTheFrameWithBothShippedSkins) {
    // Used in messages and picture names; the order has to match the skin list set up by the
    // fixture.
    const char* names[] = {"tolvane", "nocturne"};
    for (int skin = 0; skin < 2; ++skin) {
        // Chosen while the editor is closed, so the next opening builds its controls from this
        // skin.
        plugin->setSkinIndex(skin);
        SkinResources probe;
        ASSERT_TRUE(loadSkin(probe, plugin->getSkinPath())) << plugin->getSkinPath() << " (build every target first)";
        openEditor();
        ERect* r = nullptr;
        dispatch(effEditGetRect, 0, 0, &r);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->right, 460);
        EXPECT_EQ(r->bottom, 420);
        EXPECT_EQ(editor->getMainControls().size(), 90u);  // every element has its bitmap, and the second page's tab
        {
            Window root = 0, up = 0, *children = nullptr;
            unsigned count = 0;
            XQueryTree(display, parent, &root, &up, &children, &count);
            // Fatal because the first child is read next, and the list exists only when there is a
            // child.
            ASSERT_EQ(count, 1u);  // the editor's window, inside the host's
            EXPECT_EQ(children[0], child);
            XFree(children);
        }

        int32_t w = 0, h = 0;
        const std::vector<uint32_t> screen = capture(w, h);
        ASSERT_EQ(w, 460);
        const Surface& surface = editor->getFrame()->getSurface();
        int differing = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if ((surface.pixel(x, y) & 0xFFFFFFu) != screen[size_t(y) * size_t(w) + size_t(x)]) ++differing;
        EXPECT_EQ(differing, 0) << names[skin];

        Surface shot(w, h);
        // The capture was cut to 24 colour bits; full alpha makes the saved picture opaque.
        for (size_t i = 0; i < screen.size(); ++i) shot.data()[i] = screen[i] | 0xFF000000u;
        const std::string png = std::string(TOLVANE_BINARY_DIR) + "/editor-x11-" + names[skin] + ".png";
        EXPECT_TRUE(shot.writePng(png));
        std::printf("screenshot: %s\n", png.c_str());
        dispatch(effEditClose);
    }
}

TEST_F(X11EditorTest, TheWindowShowsTheSurfaceAt100And200Percent) {
    // The zoom is the user's pick here; it goes back to following the system
    // before the plug-in saves its settings.
    struct Restore {
        // Runs on leaving the test body, also after a failed assertion, and so before TearDown
        // deletes the plug-in.
        ~Restore() { pluginGlobals().zoomChoice = 0; }
    } restore;
    for (int32_t percent : {100, 200}) {
        pluginGlobals().zoomChoice = percent;
        openEditor();
        ERect* r = nullptr;
        dispatch(effEditGetRect, 0, 0, &r);
        ASSERT_NE(r, nullptr);
        const int32_t w = r->right - r->left, h = r->bottom - r->top;
        EXPECT_EQ(w, 460 * percent / 100);
        EXPECT_EQ(h, 420 * percent / 100);
        // The host makes room, as audioMasterSizeWindow asked it to.
        XResizeWindow(display, parent, unsigned(w), unsigned(h));
        XWindowAttributes a;
        XGetWindowAttributes(display, child, &a);
        EXPECT_EQ(a.width, w);
        EXPECT_EQ(a.height, h);
        // At 200 percent the parent was too small when the editor opened and cut off everything
        // beyond 460 x 420. Now that it has grown, the whole frame is drawn again before the
        // comparison.
        editor->getFrame()->redraw();
        idle(10);
        int32_t cw = 0, ch = 0;
        const std::vector<uint32_t> screen = capture(cw, ch);
        ASSERT_EQ(cw, w);
        const Surface& surface = editor->getFrame()->getSurface();
        int differing = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                differing += (surface.pixel(x, y) & 0xFFFFFFu) != screen[size_t(y) * size_t(w) + size_t(x)];
        EXPECT_EQ(differing, 0) << percent << "%";
        Surface shot(w, h);
        for (size_t i = 0; i < screen.size(); ++i) shot.data()[i] = screen[i] | 0xFF000000u;
        const std::string png = std::string(TOLVANE_BINARY_DIR) + "/editor-x11-" + std::to_string(percent) + ".png";
        EXPECT_TRUE(shot.writePng(png));
        std::printf("screenshot: %s\n", png.c_str());
        dispatch(effEditClose);
        // Back to the base size, so each round starts from the same parent window.
        XResizeWindow(display, parent, 460, 420);
    }
}

TEST_F(X11EditorTest, WithoutAPickTheZoomIsTheDesktopsScale) {
    // The desktop's resources (what xrdb loads) on the root window: each
    // window the editor opens reads them on its own connection.
    struct Resources {
        Display* d;
        Atom atom;
        // The root window is shared by the whole display. The property is removed on every way out
        // of the test, so that the scale does not carry over to tests that run later.
        ~Resources() {
            XDeleteProperty(d, DefaultRootWindow(d), atom);
            XSync(d, False);
            pluginGlobals().zoomChoice = 0;
        }
    } resources{display, XInternAtom(display, "RESOURCE_MANAGER", False)};
    // With 0 the editor follows the desktop; another value would hide what this test sets.
    pluginGlobals().zoomChoice = 0;
    struct Case {
        const char* resources;
        // The zoom relates the resource to 96 dpi: 192 / 96 gives 200 percent and 144 / 96 gives
        // 150. A missing or unreadable entry falls back to 100.
        int32_t expected;
    } cases[] = {{"Xft.dpi:\t192\n", 200}, {"Xft.dpi:\t144\n", 150}, {"Xft.antialias:\t1\n", 100}, {"Xft.dpi:\tnonsense\n", 100}};
    for (const Case& c : cases) {
        XChangeProperty(display, DefaultRootWindow(display), resources.atom, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(c.resources), int(std::strlen(c.resources)));
        // The editor reads the property on another connection, so the server must have stored it
        // before the editor opens.
        XSync(display, False);
        openEditor();
        EXPECT_EQ(editor->getZoom(), c.expected) << c.resources;
        ERect* r = nullptr;
        dispatch(effEditGetRect, 0, 0, &r);
        // The window follows the zoom: 460 * 150 / 100 = 690 pixels at 150 percent.
        EXPECT_EQ(r->right - r->left, 460 * c.expected / 100) << c.resources;
        dispatch(effEditClose);
    }
}

TEST_F(X11EditorTest, AChangedKnobReachesTheScreenAfterTheIdle) {
    openEditor();
    const int32_t gain = param::kGain;
    const CRect r = editor->findMainControl(gain)->getViewSize();
    const CPoint p = centreOf(gain);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> before = capture(w, h);
    ASSERT_EQ(w, 460);
    // A drag that is still held: the knob's new frame and its readout.
    send(ButtonPress, p.h, p.v, 0);
    idle();
    send(MotionNotify, p.h, p.v + 60, Button1Mask);
    idle(5);
    const std::vector<uint32_t> shown = capture(w, h);
    const Surface& surface = editor->getFrame()->getSurface();
    // `differing` compares the whole window with the surface, while `changed` looks at the knob's
    // rectangle alone. Both are needed, since a knob that was never redrawn would still match its
    // surface.
    int differing = 0, changed = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            differing += (surface.pixel(x, y) & 0xFFFFFFu) != shown[i];
            if (r.pointInside(CPoint(x, y))) changed += before[i] != shown[i];
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(changed, 20);  // the knob's new frame is on screen
    Surface shot(w, h);
    for (size_t i = 0; i < shown.size(); ++i) shot.data()[i] = shown[i] | 0xFF000000u;
    const std::string png = std::string(TOLVANE_BINARY_DIR) + "/editor-x11-knob-drag.png";
    EXPECT_TRUE(shot.writePng(png));
    std::printf("screenshot: %s\n", png.c_str());
    // Released after the capture, so the readout shown during the drag is part of what was
    // compared.
    send(ButtonRelease, p.h, p.v + 60, Button1Mask);
    idle();
}

TEST_F(X11EditorTest, AboutBoxPrintsTheProductLinesOverThePicture) {
    openEditor();
    CBitmap* picture = editor->getSkin().findBitmap("About");
    ASSERT_NE(picture, nullptr);
    // The same centring as the box on screen: the picture lies in the middle of the 460 x 420
    // frame, which lets each of its pixels be matched with the one shown there.
    const int32_t left = (460 - picture->getWidth()) / 2, top = (420 - picture->getHeight()) / 2;
    clickAt(CPoint(80, 25), Button1);  // the about box's clickable area
    int32_t w = 0, h = 0;
    std::vector<uint32_t> screen = capture(w, h);
    ASSERT_EQ(w, 460);
    // Pixels of the picture that the text covered: dark ones where the
    // picture has none of its own.
    int printed = 0;
    for (int32_t y = 0; y < picture->getHeight(); ++y)
        for (int32_t x = 0; x < picture->getWidth(); ++x) {
            const uint32_t shown = screen[size_t(top + y) * size_t(w) + size_t(left + x)];
            const uint32_t own = picture->pixel(x, y) & 0xFFFFFFu;
            // A pixel counts as text when it differs from the picture and both its blue and its
            // green byte are below 0x40. Red is not looked at.
            if (shown != own && (shown & 0xFF) < 0x40 && ((shown >> 8) & 0xFF) < 0x40) ++printed;
        }
    EXPECT_GT(printed, 200);
    Surface shot(w, h);
    for (size_t i = 0; i < screen.size(); ++i) shot.data()[i] = screen[i] | 0xFF000000u;
    const std::string png = std::string(TOLVANE_BINARY_DIR) + "/editor-x11-about.png";
    EXPECT_TRUE(shot.writePng(png));
    std::printf("screenshot: %s\n", png.c_str());

    clickAt(CPoint(left + 20, top + 20), Button1);  // a click on the picture hides it
    screen = capture(w, h);
    const Surface& surface = editor->getFrame()->getSurface();
    // The screen agrees with the frame again, and the next check shows that the picture's own
    // pixel (20, 20) is no longer there.
    EXPECT_EQ(screen[size_t(top + 20) * size_t(w) + size_t(left + 20)], surface.pixel(left + 20, top + 20) & 0xFFFFFFu);
    EXPECT_NE(screen[size_t(top + 20) * size_t(w) + size_t(left + 20)], picture->pixel(20, 20) & 0xFFFFFFu);
}

TEST_F(X11EditorTest, DragOnAKnobAutomatesAndTheHostMovesItBack) {
    openEditor();
    const int32_t fineTune = param::kFineTune;
    const float before = plugin->getParameter(fineTune);
    const CPoint p = centreOf(fineTune);
    send(ButtonPress, p.h, p.v, 0);
    idle();
    send(MotionNotify, p.h, p.v - 30, Button1Mask);
    idle();
    send(ButtonRelease, p.h, p.v - 30, Button1Mask);
    idle();
    const float after = plugin->getParameter(fineTune);
    EXPECT_GT(after, before);
    bool automated = false;
    // Automation is matched by parameter and by the exact final value, so values sent midway
    // through the drag are not enough.
    for (const auto& a : host.automations()) automated |= a.first == fineTune && a.second == after;
    EXPECT_TRUE(automated);

    // The host sets the value: the knob shows it, on screen too.
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> shown = capture(w, h);
    // Goes through the effect's function pointer, the way a host sets a value. The control is
    // checked only after the idle calls that bring it up to date.
    effect->setParameter(effect, fineTune, 0.0f);
    idle();
    EXPECT_FLOAT_EQ(editor->findMainControl(fineTune)->getValue(), 0.0f);
    const std::vector<uint32_t> moved = capture(w, h);
    const CRect& r = editor->findMainControl(fineTune)->getViewSize();
    int changed = 0;
    // Limited to the knob's rectangle, so changes elsewhere in the window cannot satisfy the
    // check.
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) changed += shown[size_t(y * w + x)] != moved[size_t(y * w + x)];
    EXPECT_GT(changed, 20);
}

TEST_F(X11EditorTest, LearnClickArmsAndTheNextControllerBinds) {
    openEditor();
    const int32_t hDecay = param::kHDecay;
    MidiLearnMap& map = pluginGlobals().midiLearnMap;
    plugin->setMidiLearn(true);
    const float before = plugin->getParameter(hDecay);
    clickAt(centreOf(hDecay), Button1);
    EXPECT_EQ(map.armedParameter(), hDecay);
    // While learning, the click selects the parameter and must leave its value alone.
    EXPECT_EQ(plugin->getParameter(hDecay), before);

    MidiEventList events;
    // 0xB0 is a control change on the first channel, here for controller 74. Whatever the first
    // event does beyond binding, the second sets the final value: 127 / 127 = 1.0.
    events.add(0, 0xB0, 74, 20).add(0, 0xB0, 74, 127);
    dispatch(effProcessEvents, 0, 0, events.get());
    EXPECT_EQ(map.activeBindings(74), std::vector<int32_t>{hDecay});
    EXPECT_FLOAT_EQ(plugin->getParameter(hDecay), 1.0f);
    idle();
    EXPECT_FLOAT_EQ(editor->findMainControl(hDecay)->getValue(), 1.0f);

    // A right click opens the control's menu, whose second entry forgets
    // the binding again.
    std::thread keys = keysToNextPopup({XK_Down, XK_Down, XK_Return});
    clickAt(centreOf(hDecay), Button3);
    keys.join();
    EXPECT_TRUE(map.activeBindings(74).empty());
    plugin->setMidiLearn(false);
}

TEST_F(X11EditorTest, ControlCAndControlVThroughTheHost) {
    openEditor();
    char name[] = "Copied tines";
    plugin->setProgram(0);
    plugin->setProgramName(name);
    // The character travels as the index and the modifiers as the float argument. A result of 1
    // means that the editor used the key.
    EXPECT_EQ(dispatch(effEditKeyDown, 'c', 0, nullptr, float(MODIFIER_CONTROL)), 1);
    plugin->setProgram(1);
    EXPECT_EQ(dispatch(effEditKeyDown, 'v', 0, nullptr, float(MODIFIER_CONTROL)), 1);
    char current[64] = {};
    plugin->getProgramName(current);
    EXPECT_STREQ(current, "Copied tines");
    idle();
    EXPECT_EQ(dynamic_cast<CTextEdit*>(editor->findMainControl(kTagProgramName))->text(), "Copied tines");
    // With Shift added the key is not the editor's, and 0 leaves it to the host.
    EXPECT_EQ(dispatch(effEditKeyDown, 'c', 0, nullptr, float(MODIFIER_CONTROL | MODIFIER_SHIFT)), 0);
}

TEST_F(X11EditorTest, ControlCAndControlVTypedIntoTheEditorWindow) {
    openEditor();
    char name[] = "Typed tines";
    plugin->setProgram(0);
    plugin->setProgramName(name);
    typeKey(XK_c, ControlMask);
    plugin->setProgram(1);
    // Tried before the real paste key, while program 1 still has its own name; afterwards the
    // check could not tell the two apart.
    typeKey(XK_v, ControlMask | ShiftMask);  // not the paste key
    char current[64] = {};
    plugin->getProgramName(current);
    EXPECT_STRNE(current, "Typed tines");
    typeKey(XK_v, ControlMask);
    plugin->getProgramName(current);
    EXPECT_STREQ(current, "Typed tines");
    EXPECT_EQ(dynamic_cast<CTextEdit*>(editor->findMainControl(kTagProgramName))->text(), "Typed tines");
}

TEST_F(X11EditorTest, OnlyTextEntryTakesTheKeyboardFromTheHost) {
    openEditor();
    // The host's window has the keyboard, as a host's does for its shortcuts.
    XSetInputFocus(display, parent, RevertToParent, CurrentTime);
    XSync(display, False);
    // Synchronises first, so that focus changes already requested on this connection are in effect
    // when the server is asked.
    auto focus = [&] {
        XSync(display, False);
        Window w = 0;
        int revert = 0;
        XGetInputFocus(display, &w, &revert);
        return w;
    };
    clickAt(centreOf(param::kGain), Button1);  // a knob
    EXPECT_EQ(focus(), parent);
    clickAt(centreOf(kTagProgramName), Button1);  // text entry starts
    EXPECT_EQ(focus(), child);
    auto* field = dynamic_cast<CTextEdit*>(editor->findMainControl(kTagProgramName));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isEditing());
    // The event is sent to the child window by name, so it arrives whichever window holds the
    // focus.
    typeKey(XK_Return, 0);  // and ends: the host gets its keyboard back
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(focus(), parent);
}

TEST_F(X11EditorTest, OpeningAndClosingTenTimesLeavesNothingBehind) {
    for (int i = 0; i < 10; ++i) {
        openEditor();
        EXPECT_EQ(editor->getMainControls().size(), 90u);  // with the second page's tab
        dispatch(effEditClose);
        EXPECT_EQ(editor->getFrame(), nullptr);
        EXPECT_TRUE(editor->getMainControls().empty());
        // The registry is shared across editors, so an entry left by a closed one would still be
        // counted here.
        EXPECT_EQ(ModuleSelectorRegistry::instance().size(), 0u);
    }
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, parent, &root, &parentOfParent, &children, &count);
    // The list is null when the parent has no children, which is the expected outcome.
    if (children) XFree(children);
    EXPECT_EQ(count, 0u);  // every child window went with its editor
}

}  // namespace
#endif
