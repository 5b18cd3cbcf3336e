// The editor at another size: the zoom entries of the skin menu, the default
// from the system's or the host's scale, the size hosts are told and asked
// for, input in window pixels, and the readouts that must outlive a menu.
#include "menus_fixture.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "editor/controls/AboutBox.h"
#include "editor/controls/ValueReadout.h"
#include "plugin/Settings.h"

using namespace menustest;

namespace {

std::string shotPath(const std::string& name) {
    const std::string folder = std::string(TOLVANE_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

struct Zoom : MenusTest {
    CFrame* frame() const { return editor->getFrame(); }
    CControl* control(int32_t tag) const { return editor->findMainControl(tag); }
    CPoint centre(int32_t tag) const {
        const CRect r = control(tag)->getViewSize();
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    int32_t zoomEntry(int32_t percent) const {
        int32_t i = 0;
        while (i < zoom::kChoiceCount && zoom::kChoices[i] != percent) ++i;
        return Editor::firstZoomEntry(int32_t(pluginGlobals().skinList.size())) + i;
    }
    /// Opens the editor again over a window whose system asks for `scale`.
    void reopen(double scale) {
        editor->close();
        Editor::setBackendFactory([this, scale] {
            auto b = std::make_unique<HeadlessBackend>();
            b->scale = scale;
            backend = b.get();
            return std::unique_ptr<FrameBackend>(std::move(b));
        });
        ASSERT_TRUE(editor->open(nullptr));
    }
    CPoint rectSize() const {
        ERect* r = nullptr;
        editor->getRect(&r);
        return CPoint(r->right - r->left, r->bottom - r->top);
    }
    /// The last size the editor asked the host for (audioMasterSizeWindow).
    CPoint askedSize() const {
        for (auto it = host.calls.rbegin(); it != host.calls.rend(); ++it)
            if (it->opcode == audioMasterSizeWindow) return CPoint(it->index, VstInt32(it->value));
        return CPoint(-1, -1);
    }
};

}  // namespace

TEST_F(Zoom, MenuEntryResizesTheEditorAsksTheHostAndIsRememberedPerUser) {
    pluginGlobals().zoomChoice = 0;
    reopen(1.0);
    EXPECT_EQ(editor->getZoom(), 100);
    EXPECT_EQ(rectSize(), CPoint(460, 420));
    const int32_t skin = plugin->getSkinIndex();
    const int32_t sizeRequests = host.count(audioMasterSizeWindow);

    choose(kTagSkinMenu, zoomEntry(150));
    EXPECT_EQ(editor->getZoom(), 150);
    EXPECT_EQ(frame()->getZoom(), 1.5);
    EXPECT_EQ(rectSize(), CPoint(690, 630));
    EXPECT_EQ(frame()->getSurface().width(), 690);
    EXPECT_EQ(frame()->getWidth(), 460);  // the controls' coordinates stay
    EXPECT_EQ(host.count(audioMasterSizeWindow), sizeRequests + 1);
    EXPECT_EQ(askedSize(), CPoint(690, 630));
    // The skin stays, and the menu shows it and the zoom.
    EXPECT_EQ(plugin->getSkinIndex(), skin);
    auto* menu = dynamic_cast<COptionMenu*>(control(kTagSkinMenu));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getCurrent(), skin);
    EXPECT_TRUE(menu->isCheckEntry(zoomEntry(150)));
    EXPECT_FALSE(menu->isCheckEntry(zoomEntry(100)));
    EXPECT_EQ(zoom::readSetting(kTestSettingsKey), 150);

    // The next start opens at the user's zoom, whatever the system says.
    stopPlugin();
    startPlugin();
    reopen(2.0);
    EXPECT_EQ(editor->getZoom(), 150);
    // Following the system again.
    choose(kTagSkinMenu, Editor::firstZoomEntry(int32_t(pluginGlobals().skinList.size())) + zoom::kChoiceCount);
    EXPECT_EQ(editor->getZoom(), 200);
    EXPECT_EQ(rectSize(), CPoint(920, 840));
    EXPECT_EQ(zoom::readSetting(kTestSettingsKey), 0);
}

TEST_F(Zoom, DefaultIsTheSystemsScaleThenTheHostsUnlessTheUserChose) {
    struct Case {
        int32_t user;
        double system;
        double host;  // 0: the host gives none
        int32_t expected;
    } cases[] = {
        {0, 1.0, 0.0, 100},  {0, 2.0, 0.0, 200},  {0, 1.5, 0.0, 150},   {0, 1.1, 0.0, 100},
        {0, 1.2, 0.0, 125},  {0, 3.0, 0.0, 200},  {0, 2.0, 1.25, 125},  {175, 2.0, 1.0, 175},
        {0, 1.0, -1.0, 100}, {0, 1.75, std::nan(""), 175},
    };
    for (const Case& c : cases) {
        pluginGlobals().zoomChoice = c.user;
        editor->setHostScale(c.host);
        reopen(c.system);
        EXPECT_EQ(editor->getZoom(), c.expected) << c.user << " " << c.system << " " << c.host;
        EXPECT_EQ(frame()->getZoom(), c.expected / 100.0);
    }
    // A host's scale while the editor is open resizes it at once.
    pluginGlobals().zoomChoice = 0;
    reopen(1.0);
    editor->setHostScale(2.0);
    EXPECT_EQ(editor->getZoom(), 200);
    EXPECT_EQ(askedSize(), CPoint(920, 840));
    // Before the window opens, the size is the last system scale's.
    editor->close();
    editor->setHostScale(0.0);
    EXPECT_EQ(rectSize(), CPoint(460, 420));
    // Settings read after the editor was made: the next getRect follows them.
    pluginGlobals().zoomChoice = 175;
    EXPECT_EQ(rectSize(), CPoint(805, 735));
    pluginGlobals().zoomChoice = 0;
}

TEST_F(Zoom, At150PercentTheWindowsPixelsReachTheRightControl) {
    pluginGlobals().zoomChoice = 150;
    reopen(1.0);
    ASSERT_EQ(frame()->getZoom(), 1.5);
    // Every control's centre, in window pixels, hits that control.
    for (CControl* c : editor->getMainControls()) {
        if (!c->getMouseEnabled() || !c->isVisible()) continue;
        const CRect r = c->getViewSize();
        const CPoint at((r.left + r.right) * 3 / 4, (r.top + r.bottom) * 3 / 4);
        EXPECT_EQ(frame()->getViewAt(frame()->fromWindow(at)), c) << c->getTag();
    }
    // The about box's picture stays centred in the editor's frame pixels.
    for (CControl* c : editor->getMainControls())
        if (auto* about = dynamic_cast<AboutBox*>(c)) {
            const CRect shown = about->getDisplayRect();
            EXPECT_EQ(shown.left + shown.right, frame()->getWidth());
            EXPECT_EQ(shown.top + shown.bottom, frame()->getHeight());
        }
    // A drag of 45 window pixels moves a knob as 30 frame pixels would.
    const CPoint c = centre(param::kGain);
    const CPoint w(c.h * 3 / 2, c.v * 3 / 2);
    const float before = plugin->getParameter(param::kGain);
    frame()->windowMouseDown(w, kLButton);
    frame()->windowMouseMoved(CPoint(w.h, w.v - 45), kLButton);
    editor->idle();
    EXPECT_NEAR(plugin->getParameter(param::kGain), std::min(1.0f, before + 30.0f / 200.0f), 1e-4f);
    // Its readout sits beside it in frame pixels and is drawn zoomed.
    const ValueReadout* readout = editor->getReadout();
    ASSERT_NE(readout, nullptr);
    ASSERT_TRUE(readout->isVisible());
    EXPECT_FALSE(readout->getViewSize().rectOverlap(control(param::kGain)->getViewSize()));
    const CRect box = frame()->toWindow(readout->getViewSize());
    frame()->update();
    EXPECT_EQ(frame()->getSurface().color(box.left + 3, box.top + 3), editor->getSkin().findColor("MenuBgColor"));
    EXPECT_TRUE(frame()->writePng(shotPath("editor-150-drag-readout.png")));
    frame()->windowMouseUp(CPoint(w.h, w.v - 45), 0);
}

TEST_F(Zoom, HoverReadoutsComeBackAfterAPopupMenuChoice) {
    // The popup's window takes the release of the press that opened it: the
    // editor never sees it, and must still show the next hover's readout.
    auto* curve = dynamic_cast<COptionMenu*>(control(param::kVeloCurve));
    ASSERT_NE(curve, nullptr);
    backend->menuChoices = {1};
    frame()->dispatchMouseDown(centre(param::kVeloCurve), kLButton);  // no release follows
    EXPECT_EQ(curve->getCurrent(), 1);
    frame()->dispatchMouseMoved(centre(param::kCutoff), 0);
    editor->idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(Editor::kHoverDelayMs + 50));
    editor->idle();
    const ValueReadout* readout = editor->getReadout();
    ASSERT_NE(readout, nullptr);
    EXPECT_TRUE(readout->isVisible());
    EXPECT_EQ(readout->getControl(), control(param::kCutoff));
    EXPECT_EQ(readout->getText().rfind("Filter Cutoff: ", 0), 0u) << readout->getText();
    EXPECT_TRUE(frame()->writePng(shotPath("editor-hover-name.png")));
}

TEST_F(Zoom, TheWindowWithoutSkinsFollowsTheZoomToo) {
    stopPlugin();
    std::filesystem::remove_all(folder.file("skins"));
    startPlugin();
    // The light pixels (text, outlines) of the window at 100% and at 200%:
    // four times as many, give or take the glyphs' own shapes at their size.
    auto lightPixels = [&] {
        frame()->draw();
        const Surface& s = frame()->getSurface();
        int32_t light = 0;
        for (int32_t y = 0; y < s.height(); ++y)
            for (int32_t x = 0; x < s.width(); ++x) {
                const CColor p = s.color(x, y);
                light += p.red > 160 && p.green > 160 && p.blue > 160;
            }
        return light;
    };
    pluginGlobals().zoomChoice = 100;
    reopen(1.0);
    const int32_t at100 = lightPixels();
    pluginGlobals().zoomChoice = 200;
    reopen(1.0);
    ASSERT_EQ(frame()->getSurface().width(), 920);
    const int32_t at200 = lightPixels();
    EXPECT_GT(at200, at100 * 3);
    EXPECT_LT(at200, at100 * 5);
    // A fallback dial's outline sits where its frame rectangle is, zoomed.
    CControl* knob = control(param::kGain);
    ASSERT_NE(knob, nullptr);
    const CRect w = frame()->toWindow(knob->getViewSize());
    const Surface& s = frame()->getSurface();
    EXPECT_NE(s.color((w.left + w.right) / 2, w.top + 1), s.color(w.left - 4, w.top - 4));
    pluginGlobals().zoomChoice = 0;
}
