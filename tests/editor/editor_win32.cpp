// The product's editor through the Win32 backend, inside a window this test
// plays host for: the child window shows the frame's pixels, a mouse drag
// automates, a host value moves the knob, and the editor opens and closes
// repeatedly. Skipped where no window can be created (Wine without a display).
#ifdef _WIN32
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/Editor.h"
#include "editor/controls/ModuleSelector.h"
#include "editor/controls/ValueReadout.h"
#include "gui/vstgui.h"
#include "plugin/PluginGlobals.h"
#include "tolvane/TolvanePlugin.h"
#include "skins/SkinLoader.h"
#include "skins/SkinResources.h"
#include "support/FakeHost.h"

#include <windows.h>

#include "support/HostWindow.h"

namespace {

// Runs the plug-in and its editor inside a real parent window, talking to it as a host does:
// through the effect's dispatcher, window messages and regular idle calls. The fixture creates the
// parent and the plug-in, each test opens the editor itself, and TearDown closes whatever is still
// open before the plug-in and then the parent go. Tests on drawing compare the child window's
// pixels with the frame's own surface, after enough idle rounds for pending redraws to arrive.
// Input tests send messages straight to the child window and then read the plug-in, the controls
// or the fake host's record.
std::string shippedSkin(const char* name) {
    std::string path = std::string(TOLVANE_BINARY_DIR) + "/out/skins/" + name;
    // Under Wine the build folder is a Unix path: Z: is the root of the Unix tree.
    if (path[0] == '/') path = "Z:" + path;
    // Runs after the drive is put in front, so "/build/out/skins/Nocturne.psk" ends as
    // "Z:\build\out\skins\Nocturne.psk".
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

class Win32EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = testsupport::createHostWindow(480, 460);
        // The skip returns from SetUp with the plug-in, effect and editor pointers still null.
        // TearDown runs all the same, which is why it tests the parent first.
        if (!parent) GTEST_SKIP() << "no window station";

        plugin = new TolvanePlugin(FakeHost::callback());
        pluginGlobals().skinList = {shippedSkin("Tolvane\\skin.txt"), shippedSkin("Nocturne.psk")};
        plugin->setSkinIndex(0);
        effect = plugin->getAeffect();
        editor = dynamic_cast<Editor*>(plugin->getEditor());
    }
    void TearDown() override {
        if (!parent) return;
        // A test that stopped early may leave the editor open. It has to close while both the
        // plug-in and the parent window still exist.
        if (editor && editor->getFrame()) dispatch(effEditClose);
        delete plugin;
        DestroyWindow(parent);
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    void pump() { testsupport::pumpMessages(); }
    // Each round handles the waiting messages first and then gives the editor its idle call, so
    // input sent before the round is seen by that idle. The pause lets time-dependent work
    // advance: three rounds take at least about 30 ms.
    void idle(int times = 3) {
        for (int i = 0; i < times; ++i) {
            pump();
            dispatch(effEditIdle);
            Sleep(10);
        }
    }
    // Needs an open editor, as closing it leaves the frame pointer null. The handle is asked for
    // afresh each time because each opening makes a new window.
    HWND child() const { return static_cast<HWND>(editor->getFrame()->getBackend()->nativeWindow()); }
    static LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

    HWND parent = nullptr;
    // A member, so it is destroyed after TearDown has deleted the plug-in that calls back into it.
    FakeHost host;
    TolvanePlugin* plugin = nullptr;
    AEffect* effect = nullptr;
    Editor* editor = nullptr;
};

TEST_F(Win32EditorTest, ChildWindowShowsTheFrame) {
    // Loading the same skin separately first turns a missing build output into a clear message,
    // instead of a wrong control count further down.
    SkinResources probe;
    ASSERT_TRUE(loadSkin(probe, plugin->getSkinPath())) << plugin->getSkinPath() << " (build every target first)";
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, parent), 1);
    ASSERT_TRUE(editor->getFrame()->hasNativeWindow());
    EXPECT_EQ(GetParent(child()), parent);
    EXPECT_EQ(editor->getMainControls().size(), 90u);  // with the second page's tab
    idle(10);
    // Paints before the call returns, so the pixels read next are not waiting for a later paint
    // message.
    RedrawWindow(child(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

    // The pixels in the child window are the frame's surface.
    HDC dc = GetDC(child());
    const Surface& surface = editor->getFrame()->getSurface();
    int differing = 0, sampled = 0;
    // A coarse grid keeps the slow GetPixel calls few: 19 rows by 24 columns, at most 456 samples.
    for (int y = 5; y < 420; y += 23)
        for (int x = 5; x < 460; x += 19) {
            const COLORREF c = GetPixel(dc, x, y);
            // A point outside the clipping region gives no colour. It is left out of the count, so
            // that a window that cannot be read ends in the skip below and not in a pass.
            if (c == CLR_INVALID) continue;
            ++sampled;
            const uint32_t p = surface.pixel(x, y);
            // COLORREF holds red in its lowest byte while the surface holds blue there, so the
            // channels are compared one at a time.
            if (GetRValue(c) != ((p >> 16) & 255) || GetGValue(c) != ((p >> 8) & 255) || GetBValue(c) != (p & 255))
                ++differing;
        }
    ReleaseDC(child(), dc);
    if (sampled == 0) GTEST_SKIP() << "the window's pixels cannot be read here";
    EXPECT_EQ(differing, 0) << "of " << sampled;
}

/// The window's pixels, copied from its device context into a DIB.
std::vector<uint32_t> windowPixels(HWND window, int width, int height) {
    // Stays empty on every failing path; the callers take an empty result as a reason to skip.
    std::vector<uint32_t> pixels;
    HDC dc = GetDC(window);
    if (!dc) return pixels;
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib && bits) {
        HGDIOBJ old = SelectObject(memory, dib);
        if (BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY)) {
            // GDI may batch its calls. The copy has to be finished before the bitmap's memory is
            // read directly.
            GdiFlush();
            const auto* p = static_cast<const uint32_t*>(bits);
            pixels.assign(p, p + size_t(width) * size_t(height));
            // The copy gives the top byte no dependable value, so only the 24 colour bits are kept
            // for comparing.
            for (uint32_t& px : pixels) px &= 0xFFFFFFu;
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
    }
    if (dib) DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return pixels;
}

TEST_F(Win32EditorTest, AChangedKnobReachesTheWindowAfterTheIdle) {
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, parent), 1);
    idle(10);
    const int32_t gain = param::kGain;
    const CRect r = editor->findMainControl(gain)->getViewSize();
    const int x = r.left + r.width() / 2, y = r.top + r.height() / 2;
    const std::vector<uint32_t> before = windowPixels(child(), 460, 420);
    if (before.empty()) GTEST_SKIP() << "the window's pixels cannot be read here";
    // A wheel notch and a drag: only the knob (and its readout) are redrawn,
    // through the partial path, never by a full repaint.
    POINT screen{x, y};
    // Wheel messages carry screen coordinates, whereas the button and move messages below carry
    // client coordinates.
    ClientToScreen(child(), &screen);
    // One message carries five notches, 5 * 120 = 600 in the high word.
    SendMessageA(child(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * 5), MAKELPARAM(screen.x, screen.y));
    SendMessageA(child(), WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
    SendMessageA(child(), WM_MOUSEMOVE, MK_LBUTTON, at(x, y + 60));
    idle(5);
    const std::vector<uint32_t> shown = windowPixels(child(), 460, 420);
    ASSERT_EQ(shown.size(), before.size());
    const Surface& surface = editor->getFrame()->getSurface();
    int differing = 0, changed = 0;
    // The two counters cover different failures. A window left behind its surface shows up as
    // differing pixels; a knob that was never redrawn at all leaves both alike, but then nothing
    // inside its rectangle has changed.
    for (int py = 0; py < 420; ++py)
        for (int px = 0; px < 460; ++px) {
            const size_t i = size_t(py) * 460 + size_t(px);
            differing += (surface.pixel(px, py) & 0xFFFFFFu) != shown[i];
            if (r.pointInside(CPoint(px, py))) changed += before[i] != shown[i];
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(changed, 20);
    SendMessageA(child(), WM_LBUTTONUP, 0, at(x, y + 60));
    idle();
    Surface shot(460, 420);
    // The captured pixels have no alpha, so the picture is made opaque before it is written.
    for (size_t i = 0; i < shown.size(); ++i) shot.data()[i] = shown[i] | 0xFF000000u;
    EXPECT_TRUE(shot.writePng(std::string(TOLVANE_BINARY_DIR) + "/editor-win32-knob-drag.png"));
}

/// The zoom is the user's pick in a test; it goes back to following the
/// system before the plug-in saves its settings.
struct ZoomRestore {
    // Runs when the test body ends, also after a failed assertion or a skip, and therefore ahead
    // of TearDown.
    ~ZoomRestore() { pluginGlobals().zoomChoice = 0; }
};

TEST_F(Win32EditorTest, TheWindowShowsTheSurfaceAt100And200Percent) {
    ZoomRestore restore;
    for (int32_t percent : {100, 200}) {
        // Set before the editor opens. At 200 the expected size is 920 x 840.
        pluginGlobals().zoomChoice = percent;
        ASSERT_EQ(dispatch(effEditOpen, 0, 0, parent), 1);
        ERect* rect = nullptr;
        ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
        const int w = rect->right - rect->left, h = rect->bottom - rect->top;
        EXPECT_EQ(w, 460 * percent / 100);
        EXPECT_EQ(h, 420 * percent / 100);
        // The host makes room, as audioMasterSizeWindow asked it to.
        SetWindowPos(parent, nullptr, 0, 0, w + 20, h + 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client{};
        GetClientRect(child(), &client);
        EXPECT_EQ(client.right - client.left, w);
        EXPECT_EQ(client.bottom - client.top, h);
        idle(10);
        RedrawWindow(child(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const std::vector<uint32_t> shown = windowPixels(child(), w, h);
        if (shown.empty()) GTEST_SKIP() << "the window's pixels cannot be read here";
        const Surface& surface = editor->getFrame()->getSurface();
        // Fatal because the loop below addresses the surface by the window's width.
        ASSERT_EQ(surface.width(), w);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) differing += (surface.pixel(x, y) & 0xFFFFFFu) != shown[size_t(y) * size_t(w) + size_t(x)];
        EXPECT_EQ(differing, 0) << percent << "%";
        Surface shot(w, h);
        for (size_t i = 0; i < shown.size(); ++i) shot.data()[i] = shown[i] | 0xFF000000u;
        EXPECT_TRUE(shot.writePng(std::string(TOLVANE_BINARY_DIR) + "/editor-win32-" + std::to_string(percent) + ".png"));
        dispatch(effEditClose);
    }
}

TEST_F(Win32EditorTest, AWheelTurnBeforeAnyMoveStillEndsWhenThePointerLeaves) {
    // The pointer arrives and turns the wheel at once, then leaves: no move
    // message came, yet the window must hear that it left, or the knob's
    // readout stays on screen.
    ZoomRestore restore;
    // At 100 percent a control's rectangle can be used directly as window coordinates.
    pluginGlobals().zoomChoice = 100;
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, parent), 1);
    idle();
    const CRect r = editor->findMainControl(param::kGain)->getViewSize();
    POINT screen{r.left + r.width() / 2, r.top + r.height() / 2};
    ClientToScreen(child(), &screen);
    RECT window{};
    GetWindowRect(parent, &window);
    SetCursorPos(screen.x, screen.y);  // arrives; no move message is handled before the wheel
    SendMessageA(child(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
    SetCursorPos(window.right + 40, window.bottom + 40);  // and leaves
    CPoint where;
    editor->getFrame()->getCurrentMouseLocation(where);
    // The precondition of the test: the wheel message alone has told the frame that the pointer is
    // over the knob.
    ASSERT_TRUE(r.pointInside(where));
    // Eight rounds of a quarter each wait about twice the hover delay, with messages handled in
    // between, so a readout that was still due would have appeared by the end.
    for (int i = 0; i < 8; ++i) {
        idle(1);
        Sleep(Editor::kHoverDelayMs / 4);
    }
    editor->getFrame()->getCurrentMouseLocation(where);
    // (-1, -1) is what the frame reports once the pointer has left it.
    EXPECT_EQ(where, CPoint(-1, -1));
    const ValueReadout* readout = editor->getReadout();
    EXPECT_TRUE(!readout || !readout->isVisible());
}

TEST_F(Win32EditorTest, DragAutomatesAndHostValuesMoveTheKnob) {
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, parent), 1);
    idle();
    const int32_t fineTune = param::kFineTune;
    CControl* knob = editor->findMainControl(fineTune);
    ASSERT_NE(knob, nullptr);
    const CRect& r = knob->getViewSize();
    const int x = r.left + r.width() / 2, y = r.top + r.height() / 2;
    const float before = plugin->getParameter(fineTune);
    SendMessageA(child(), WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
    SendMessageA(child(), WM_MOUSEMOVE, MK_LBUTTON, at(x, y - 30));
    SendMessageA(child(), WM_LBUTTONUP, 0, at(x, y - 30));
    idle();
    const float after = plugin->getParameter(fineTune);
    EXPECT_GT(after, before);
    bool automated = false;
    // Looks for this parameter with exactly the final value; intermediate values sent during the
    // drag do not count.
    for (const auto& a : host.automations()) automated |= a.first == fineTune && a.second == after;
    EXPECT_TRUE(automated);

    effect->setParameter(effect, fineTune, 0.0f);
    idle();
    EXPECT_FLOAT_EQ(editor->findMainControl(fineTune)->getValue(), 0.0f);
}

TEST_F(Win32EditorTest, ControlCAndControlVTypedIntoTheEditorWindow) {
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, parent), 1);
    idle();
    char name[] = "Typed tines";
    plugin->setProgram(0);
    plugin->setProgramName(name);
    // Ctrl held: the window receives the letters as their control codes.
    BYTE keys[256] = {};
    // The keyboard state belongs to this thread, and SendMessage to a window of the same thread
    // runs its handler directly, so the handler sees Ctrl as held. The high bit, 0x80, means that
    // a key is down.
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(child(), WM_CHAR, 3, 0);  // Ctrl+C
    plugin->setProgram(1);
    SendMessageA(child(), WM_CHAR, 22, 0);  // Ctrl+V
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
    SetKeyboardState(keys);
    idle();
    char current[64] = {};
    plugin->getProgramName(current);
    EXPECT_STREQ(current, "Typed tines");
    plugin->setProgram(2);
    SendMessageA(child(), WM_CHAR, 22, 0);  // a control code without Ctrl held: nothing
    idle();
    plugin->getProgramName(current);
    EXPECT_STRNE(current, "Typed tines");
}

TEST_F(Win32EditorTest, OpeningAndClosingTenTimesLeavesNoWindows) {
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(dispatch(effEditOpen, 0, 0, parent), 1);
        idle(1);
        dispatch(effEditClose);
        EXPECT_EQ(editor->getFrame(), nullptr);
        EXPECT_EQ(ModuleSelectorRegistry::instance().size(), 0u);
    }
    // The parent outlives all ten editors, so a child window that survived its editor would be
    // found here.
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
}

}  // namespace
#endif
