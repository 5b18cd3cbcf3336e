// The editor's menus on a real X11 display: a click opens the menu's popup
// window, which shows the entries (written to a PNG to look at), and a click
// on an entry carries out its action. Needs a display (Xvfb); skipped without.
#ifndef _WIN32
#include "menus_fixture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "editor/controls/ValueReadout.h"
#include "gui/Surface.h"

// Last: Xlib's macros (None, Bool, ...) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/HostWindow.h"

using namespace menustest;

namespace {

/// Watches for the popup window from a connection of its own, while the
/// editor's thread sits in the popup's loop: photographs it, then moves onto
/// entry `entry` and releases the button there.
class PopupPicker {
public:
    PopupPicker(Window owner, int32_t entry, int32_t entries, int32_t perColumn, std::string png,
                CRect editorArea = CRect(0, 0, 460, 420))
        : owner_(owner), entry_(entry), entries_(entries), perColumn_(perColumn), png_(std::move(png)),
          editorArea_(editorArea) {
        thread_ = std::thread([this] { run(); });
    }
    ~PopupPicker() {
        if (thread_.joinable()) thread_.join();
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    bool found() const { return found_; }
    CRect menuRect() const { return menuRect_; }

private:
    void run() {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        // A window can vanish between being listed and being queried. Xlib's default handler would
        // end the whole test process on that error. The handler is process-wide, not tied to `d`.
        XSetErrorHandler(testsupport::ignoreXErrors);
        const Window root = DefaultRootWindow(d);
        Window menu = 0;
        // 200 tries of 20 ms: at least 4 seconds before giving up, with `found_` left false.
        for (int attempt = 0; attempt < 200 && !menu; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Window r = 0, p = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(d, root, &r, &p, &children, &count)) continue;
            for (unsigned i = 0; i < count && !menu; ++i) {
                // Only a popup of the editor's own connection: window ids of one
                // client share their high bits, so popups of other programs on
                // the same display are left alone.
                if ((children[i] >> 21) != (owner_ >> 21)) continue;
                // override_redirect marks windows that a window manager leaves alone, as popup
                // menus are. IsViewable rules out a popup that is created but not yet mapped.
                XWindowAttributes a;
                if (XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
                    menu = children[i];
            }
            // The child list is allocated by Xlib and belongs to the caller, so it is freed on
            // each attempt.
            if (children) XFree(children);
        }
        if (!menu) {
            XCloseDisplay(d);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // painted by now
        XWindowAttributes a;
        XGetWindowAttributes(d, menu, &a);
        int x = 0, y = 0;
        Window child;
        // The attributes give a position relative to the parent window. Translating the menu's own
        // (0, 0) to the root gives the place of its contents on screen.
        XTranslateCoordinates(d, menu, root, 0, 0, &x, &y, &child);
        menuRect_ = CRect(x, y, x + a.width, y + a.height);
        // Set after `menuRect_` is filled, so a true `found_` comes with a rectangle.
        found_ = true;
        photograph(d, root);

        // Entry rectangles from the menu's size: columns of `rows` entries.
        const int32_t rows = perColumn_ > 0 ? std::min(entries_, perColumn_) : entries_;
        // Rounds up so that a part-filled last column counts. 64 entries at 16 per column give (64
        // + 15) / 16 = 4 columns; 5 entries with no column limit give 5 rows and 1 column.
        const int32_t columns = (entries_ + rows - 1) / rows;
        // Takes off a margin of 2 pixels above and below and 1 pixel at either side, the same
        // margins the offsets below start from. A menu 324 high with 16 rows has entries 20 high.
        const int32_t itemHeight = (a.height - 4) / rows, columnWidth = (a.width - 2) / columns;
        // Aims at the middle of the entry, counting down the columns first. Entry 37 with 16 rows
        // is in column 2, row 5; at 20 pixels an entry its y is 2 + 100 + 10 = 112.
        const int32_t ex = 1 + (entry_ / rows) * columnWidth + columnWidth / 2;
        const int32_t ey = 2 + (entry_ % rows) * itemHeight + itemHeight / 2;
        XEvent e{};
        // The motion is sent before the release, with a pause between them, so the popup can take
        // note of the entry under the pointer before the button goes up.
        e.xmotion.type = MotionNotify;
        e.xmotion.window = menu;
        e.xmotion.x = ex;
        e.xmotion.y = ey;
        e.xmotion.same_screen = True;
        XSendEvent(d, menu, False, PointerMotionMask, &e);
        // XSendEvent may leave the event in this connection's output buffer; without the flush it
        // could sit there through the pause.
        XFlush(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XEvent b{};
        b.xbutton.type = ButtonRelease;
        b.xbutton.window = menu;
        b.xbutton.x = ex;
        b.xbutton.y = ey;
        b.xbutton.button = Button1;
        // X reports the button state as it was just before the event, so a release of button 1
        // still carries Button1Mask.
        b.xbutton.state = Button1Mask;
        b.xbutton.same_screen = True;
        XSendEvent(d, menu, False, ButtonReleaseMask, &b);
        XFlush(d);
        XCloseDisplay(d);
    }

    /// The screen area holding the editor window and the menu, as a PNG.
    void photograph(Display* d, Window root) {
        CRect area(0, 0, 0, 0);
        area.unite(editorArea_).unite(menuRect_);
        XImage* image = XGetImage(d, root, area.left, area.top, unsigned(area.width()), unsigned(area.height()),
                                  AllPlanes, ZPixmap);
        if (!image) return;
        Surface shot(area.width(), area.height());
        for (int32_t y = 0; y < area.height(); ++y)
            for (int32_t x = 0; x < area.width(); ++x)
                shot.data()[size_t(y) * size_t(area.width()) + size_t(x)] =
                    (uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu) | 0xFF000000u;
        XDestroyImage(image);
        shot.writePng(png_);
        std::printf("screenshot: %s\n", png_.c_str());
    }

    Window owner_;
    int32_t entry_, entries_, perColumn_;
    std::string png_;
    CRect editorArea_;
    std::atomic<bool> found_{false};
    CRect menuRect_;
    std::thread thread_;
};

class MenusOnX11 : public MenusTest {
protected:
    void SetUp() override {
        // Checked before the base set-up; TearDown relies on this order to tell whether there is
        // anything to undo.
        display = testsupport::sharedDisplay();
        if (!display) GTEST_SKIP() << "no X display";
        XSetErrorHandler(testsupport::ignoreXErrors);
        // The platform's window backend, not the headless one.
        MenusTest::SetUp();
        stopPlugin();
        Editor::setBackendFactory(nullptr);
        plugin = std::make_unique<SpyPlugin>(FakeHost::callback());
        pluginGlobals().registryKey = kTestSettingsKey;
        pluginGlobals().skinList.clear();
        plugin->findSkins();
        plugin->loadSettings();
        editor = static_cast<Editor*>(plugin->getEditor());

        parent = testsupport::createHostWindow(display, 460, 420);
        AEffect* effect = plugin->getAeffect();
        // An X window is a number, not a pointer, so it goes through uintptr_t to fit the pointer
        // argument of effEditOpen.
        ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(parent)), 0), 1);
        ASSERT_TRUE(editor->getFrame() && editor->getFrame()->hasNativeWindow());
        // The editor's own window inside `parent`. Clicks are sent to it, and its id tells
        // PopupPicker which client's popups to accept.
        child = Window(reinterpret_cast<uintptr_t>(editor->getFrame()->getBackend()->nativeWindow()));
        idle(10);
    }
    void TearDown() override {
        // With no display the base SetUp() did not run, so its TearDown() must not run either.
        if (!display) return;
        MenusTest::TearDown();
        // Goes after the base tear-down, because destroying the parent would take the editor's
        // window with it.
        XDestroyWindow(display, parent);
        XSync(display, False);
    }

    // Plays the host: it syncs the test's connection so sent events have reached the server, then
    // gives the editor a turn. The pause leaves time for events to travel between the connections.
    void idle(int times = 3) {
        AEffect* effect = plugin->getAeffect();
        for (int i = 0; i < times; ++i) {
            XSync(display, False);
            effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void sendMotion(const CPoint& p) {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.window = child;
        e.xmotion.x = p.h;
        e.xmotion.y = p.v;
        e.xmotion.same_screen = True;
        XSendEvent(display, child, False, PointerMotionMask, &e);
        XFlush(display);
    }

    /// The centre of a control in the window's pixels.
    CPoint windowCentre(const CControl* c) const {
        const CRect r = editor->getFrame()->toWindow(c->getViewSize());
        return CPoint(r.left + r.width() / 2, r.top + r.height() / 2);
    }

    // `p` is relative to the editor's window. `state` holds the buttons down before the event: 0
    // for the press, Button1Mask for the release.
    void sendButton(int type, const CPoint& p, unsigned state) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.window = child;
        e.xbutton.x = p.h;
        e.xbutton.y = p.v;
        e.xbutton.button = Button1;
        e.xbutton.state = state;
        e.xbutton.same_screen = True;
        // The server delivers the event to clients that selected this mask on the window, so the
        // mask has to match the event type.
        XSendEvent(display, child, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        XFlush(display);
    }

    /// Clicks the menu with `tag` and, in its popup, entry `entry`; answers
    /// the popup's rectangle on screen (empty when no popup appeared).
    /// `release` false: the release is left to the popup, as its pointer
    /// grab takes it on a real display. `extra`: entries the popup shows
    /// beyond the menu's own.
    CRect clickMenuEntry(int32_t tag, int32_t entry, const std::string& shot, bool release = true, int32_t extra = 0) {
        COptionMenu* m = dynamic_cast<COptionMenu*>(editor->findControl(tag));
        EXPECT_NE(m, nullptr);
        if (!m) return CRect();
        const CPoint centre = windowCentre(m);
        CFrame* frame = editor->getFrame();
        PopupPicker picker(child, entry, m->getNbEntries() + extra, m->getNbItemsPerColumn(),
                           std::string(TOLVANE_BINARY_DIR) + "/screenshots/" + shot + ".png",
                           CRect(0, 0, frame->windowWidth(), frame->windowHeight()));
        sendButton(ButtonPress, centre, 0);
        idle(2);  // the popup's loop runs inside this idle until the pick
        picker.join();
        if (release) sendButton(ButtonRelease, centre, Button1Mask);
        idle(3);
        return picker.found() ? picker.menuRect() : CRect();
    }

    Display* display = nullptr;
    Window parent = 0, child = 0;
};

TEST_F(MenusOnX11, MidiLearnMenuOpensByClickAndOnStartsLearning) {
    std::filesystem::create_directories(std::string(TOLVANE_BINARY_DIR) + "/screenshots");
    ASSERT_FALSE(plugin->isMidiLearn());
    // Entry 1 is "On" and entry 0, chosen further down, switches learning off again. The second
    // click also shows that the menu can be opened anew after a pick.
    const CRect popup = clickMenuEntry(kTagMidiLearnMenu, 1, "menus-x11-midilearn");
    ASSERT_FALSE(popup.isEmpty()) << "no popup window appeared";
    // Five entries, one column, below the menu.
    EXPECT_GT(popup.height(), 5 * 10);
    EXPECT_GE(popup.top, menu(kTagMidiLearnMenu)->getViewSize().bottom);
    EXPECT_TRUE(plugin->isMidiLearn());
    EXPECT_EQ(currentEntryText(kTagMidiLearnMenu), "On");

    clickMenuEntry(kTagMidiLearnMenu, 0, "menus-x11-midilearn-off");
    EXPECT_FALSE(plugin->isMidiLearn());
}

TEST_F(MenusOnX11, ProgramMenuShowsTheSixtyFourNamesAndAClickSelects) {
    std::filesystem::create_directories(std::string(TOLVANE_BINARY_DIR) + "/screenshots");
    for (int32_t p = 0; p < TolvanePlugin::kNumPrograms; ++p) {
        std::string name = "Tines " + std::to_string(p);
        plugin->setProgram(p);
        plugin->setProgramName(&name[0]);
    }
    plugin->setProgram(0);
    idle(3);
    ASSERT_EQ(menu(kTagProgramMenu)->getNbEntries(), 64);
    // A bank without categories lists the programs themselves, then a
    // separator, Init and User.
    const CRect popup = clickMenuEntry(kTagProgramMenu, 37, "menus-x11-programs", true, 3);
    ASSERT_FALSE(popup.isEmpty());
    EXPECT_GT(popup.width(), popup.height() / 2);  // columns of sixteen
    EXPECT_EQ(plugin->getProgram(), 37);
    char name[64] = {};
    plugin->getProgramName(name);
    EXPECT_STREQ(name, "Tines 37");
}

TEST_F(MenusOnX11, FileMenuSaveProgramByClickWritesTheFile) {
    std::filesystem::create_directories(std::string(TOLVANE_BINARY_DIR) + "/screenshots");
    TempFolder target;
    // Prepares the reply of the fixture's dialog handler: no real dialog opens, and the request is
    // recorded in `requests` for the checks below.
    answer(target.file("Clicked.fxp"));
    const CRect popup = clickMenuEntry(kTagFileMenu, 2, "menus-x11-file");
    ASSERT_FALSE(popup.isEmpty());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, platform::FileDialogKind::save);
    // The dialog belongs to the editor's window.
    EXPECT_EQ(requests[0].owner, uintptr_t(child));
    EXPECT_TRUE(platform::fileExists(target.file("Clicked.fxp")));
    char name[64] = {};
    plugin->getProgramName(name);
    // Saving names the program after the file without its extension: "Clicked.fxp" gives
    // "Clicked".
    EXPECT_STREQ(name, "Clicked");
}

/// A top-level window titled `title`, looked for from a connection of its own.
Window findTopLevel(Display* d, const char* title, int attempts) {
    const Window root = DefaultRootWindow(d);
    // Waits 50 ms after each failed look, so 300 attempts last at least 15 seconds; 0 is returned
    // when they run out.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        Window r = 0, p = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(d, root, &r, &p, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                XWindowAttributes a;
                if (XFetchName(d, children[i], &name) && name) {
                    // The title alone is not enough: the window must also be viewable, since the
                    // caller photographs it and then asks it to close.
                    if (std::strcmp(name, title) == 0 && XGetWindowAttributes(d, children[i], &a) &&
                        a.map_state == IsViewable)
                        found = children[i];
                    XFree(name);
                }
            }
            if (children) XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

TEST_F(MenusOnX11, RealZenityDialogOpensAndClosingItCancels) {
    const char* path = std::getenv("PATH");
    bool haveZenity = false;
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        haveZenity |= platform::fileExists(std::string(folder) + "zenity");
    if (!path || !haveZenity) GTEST_SKIP() << "zenity is not installed";
    // Removes the fixture's handler, so this test starts the installed dialog program.
    platform::setFileDialogHandler(nullptr);  // the real dialog program
    std::filesystem::create_directories(std::string(TOLVANE_BINARY_DIR) + "/screenshots");
    std::filesystem::create_directories(folder.file("programs"));

    std::atomic<bool> seen{false};
    std::thread watcher([&] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        const Window dialog = findTopLevel(d, "Save program", 300);
        if (dialog) {
            seen = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // let it draw
            XWindowAttributes a;
            // The root window's attributes give the size of the whole screen, which is the area
            // photographed.
            XGetWindowAttributes(d, DefaultRootWindow(d), &a);
            XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes,
                                      ZPixmap);
            if (image) {
                Surface shot(a.width, a.height);
                for (int32_t y = 0; y < a.height; ++y)
                    for (int32_t x = 0; x < a.width; ++x)
                        shot.data()[size_t(y) * size_t(a.width) + size_t(x)] =
                            (uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu) | 0xFF000000u;
                XDestroyImage(image);
                const std::string png = std::string(TOLVANE_BINARY_DIR) + "/screenshots/menus-x11-zenity.png";
                shot.writePng(png);
                std::printf("screenshot: %s\n", png.c_str());
            }
            // Closed by its window's close request, as a window manager would.
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = dialog;
            e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            // A close request is a WM_PROTOCOLS message with the WM_DELETE_WINDOW atom in its
            // first slot and a time in the second. It asks the program to close its window, unlike
            // XDestroyWindow, which would remove it by force.
            e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            // With an empty event mask the server sends the message to the client that created the
            // window, whatever events that client selected.
            XSendEvent(d, dialog, False, NoEventMask, &e);
            XFlush(d);
        }
        XCloseDisplay(d);
    });
    const std::string nameBefore = plugin->programs[size_t(plugin->getProgram())].name;
    const std::string folderBefore = plugin->getProgramFolder();
    choose(kTagFileMenu, 2);  // starts the dialog program and returns
    EXPECT_TRUE(editor->isDialogOpen());
    // The editor idles on while the dialog is open; the answer arrives there.
    for (int i = 0; i < 1000 && editor->isDialogOpen(); ++i) {
        // Up to 1000 rounds of 20 ms, at least 20 seconds. That outlasts the watcher's nominal 15
        // seconds of searching and 1.5 seconds of drawing time.
        editor->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    watcher.join();
    EXPECT_FALSE(editor->isDialogOpen());
    ASSERT_TRUE(seen) << "no zenity window appeared";
    // A cancelled dialog must leave no trace: same program name, same folder and no message box.
    EXPECT_EQ(plugin->programs[size_t(plugin->getProgram())].name, nameBefore);
    EXPECT_EQ(plugin->getProgramFolder(), folderBefore);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MenusOnX11, HoverReadoutsGoOnAfterAPickWhoseReleaseThePopupTook) {
    std::filesystem::create_directories(std::string(TOLVANE_BINARY_DIR) + "/screenshots");
    // The popup's pointer grab takes the release: the editor's window never
    // hears of it.
    const CRect popup = clickMenuEntry(param::kVeloCurve, 1, "menus-x11-curve", false);
    ASSERT_FALSE(popup.isEmpty()) << "no popup window appeared";
    EXPECT_EQ(dynamic_cast<COptionMenu*>(editor->findControl(param::kVeloCurve))->getCurrent(), 1);
    sendMotion(windowCentre(editor->findControl(param::kCutoff)));
    idle(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(Editor::kHoverDelayMs + 50));
    idle(3);
    const ValueReadout* readout = editor->getReadout();
    ASSERT_NE(readout, nullptr) << "no readout after the menu";
    EXPECT_TRUE(readout->isVisible());
    EXPECT_EQ(readout->getControl(), editor->findControl(param::kCutoff));
}

TEST_F(MenusOnX11, TheSkinMenuZoomsAndItsPopupFollows) {
    std::filesystem::create_directories(std::string(TOLVANE_BINARY_DIR) + "/screenshots");
    struct Restore {
        ~Restore() { pluginGlobals().zoomChoice = 0; }
    } restore;
    const int32_t skins = int32_t(pluginGlobals().skinList.size());
    const int32_t first = Editor::firstZoomEntry(skins);
    const CRect small = clickMenuEntry(kTagSkinMenu, first + 4, "menus-x11-zoom");  // 200%
    ASSERT_FALSE(small.isEmpty()) << "no popup window appeared";
    ASSERT_EQ(editor->getZoom(), 200);
    EXPECT_EQ(editor->getFrame()->windowWidth(), 920);
    XResizeWindow(display, parent, 920, 840);  // the host makes room
    idle(5);
    // The same menu at 200%: entries twice as tall, from the font at its size.
    const CRect big = clickMenuEntry(kTagSkinMenu, first, "menus-x11-zoom-200");  // back to 100%
    ASSERT_FALSE(big.isEmpty()) << "no popup window appeared";
    EXPECT_NEAR(big.height(), 2 * small.height(), 8);
    EXPECT_GT(big.width(), small.width() * 3 / 2);
    EXPECT_EQ(editor->getZoom(), 100);
}

}  // namespace
#endif
