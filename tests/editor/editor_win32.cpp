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
#include "gui/vstgui.h"
#include "plugin/PluginGlobals.h"
#include "tolvane/TolvanePlugin.h"
#include "skins/SkinLoader.h"
#include "skins/SkinResources.h"
#include "support/FakeHost.h"

#include <windows.h>

#include "support/HostWindow.h"

namespace {

std::string shippedSkin(const char* name) {
    std::string path = std::string(TOLVANE_BINARY_DIR) + "/out/skins/" + name;
    // Under Wine the build folder is a Unix path: Z: is the root of the Unix tree.
    if (path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

class Win32EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = testsupport::createHostWindow(480, 460);
        if (!parent) GTEST_SKIP() << "no window station";

        plugin = new TolvanePlugin(FakeHost::callback());
        pluginGlobals().skinList = {shippedSkin("Tolvane\\skin.txt"), shippedSkin("Nocturne.psk")};
        plugin->setSkinIndex(0);
        effect = plugin->getAeffect();
        editor = dynamic_cast<Editor*>(plugin->getEditor());
    }
    void TearDown() override {
        if (!parent) return;
        if (editor && editor->getFrame()) dispatch(effEditClose);
        delete plugin;
        DestroyWindow(parent);
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    void pump() { testsupport::pumpMessages(); }
    void idle(int times = 3) {
        for (int i = 0; i < times; ++i) {
            pump();
            dispatch(effEditIdle);
            Sleep(10);
        }
    }
    HWND child() const { return static_cast<HWND>(editor->getFrame()->getBackend()->nativeWindow()); }
    static LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

    HWND parent = nullptr;
    FakeHost host;
    TolvanePlugin* plugin = nullptr;
    AEffect* effect = nullptr;
    Editor* editor = nullptr;
};

TEST_F(Win32EditorTest, ChildWindowShowsTheFrame) {
    SkinResources probe;
    ASSERT_TRUE(loadSkin(probe, plugin->getSkinPath())) << plugin->getSkinPath() << " (build every target first)";
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, parent), 1);
    ASSERT_TRUE(editor->getFrame()->hasNativeWindow());
    EXPECT_EQ(GetParent(child()), parent);
    EXPECT_EQ(editor->getMainControls().size(), 89u);
    idle(10);
    RedrawWindow(child(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

    // The pixels in the child window are the frame's surface.
    HDC dc = GetDC(child());
    const Surface& surface = editor->getFrame()->getSurface();
    int differing = 0, sampled = 0;
    for (int y = 5; y < 420; y += 23)
        for (int x = 5; x < 460; x += 19) {
            const COLORREF c = GetPixel(dc, x, y);
            if (c == CLR_INVALID) continue;
            ++sampled;
            const uint32_t p = surface.pixel(x, y);
            if (GetRValue(c) != ((p >> 16) & 255) || GetGValue(c) != ((p >> 8) & 255) || GetBValue(c) != (p & 255))
                ++differing;
        }
    ReleaseDC(child(), dc);
    if (sampled == 0) GTEST_SKIP() << "the window's pixels cannot be read here";
    EXPECT_EQ(differing, 0) << "of " << sampled;
}

TEST_F(Win32EditorTest, DragAutomatesAndHostValuesMoveTheKnob) {
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, parent), 1);
    idle();
    const int32_t fineTune = 5;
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
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
}

}  // namespace
#endif
