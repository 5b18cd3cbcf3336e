// The editor's view: embedded into a host window of this system's kind, at
// its skin's size; on Linux idled on the timer it registers with the frame's
// run loop, which also watches the editor's X connection; closed and opened
// again.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/HostWindow.h"
#include "vst3/Vst3View.h"
#include "vst3_fixture.h"

namespace {

using vst3test::Instance;

/// A host window to embed into; null (and the test skipped) without a display.
void* hostWindow() {
#ifdef _WIN32
    return testsupport::createHostWindow(800, 600);
#else
    Display* display = testsupport::sharedDisplay();
    if (!display) return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(testsupport::createHostWindow(display, 800, 600)));
#endif
}

TEST(Vst3View, EmbedsTheEditorOnTheHostsRunLoopAndOpensAgain) {
    void* parent = hostWindow();
    if (!parent) GTEST_SKIP() << "no display";
    Instance vst3;
    vst3.activate();
    EXPECT_EQ(vst3.controller->createView("no such view"), nullptr);
    vst3host::Frame frame;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        vst3::IPlugView* view = vst3.controller->createView(vst3::kEditorViewType);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isPlatformTypeSupported(Vst3View::platformType()), vst3::kResultTrue);
        EXPECT_EQ(view->isPlatformTypeSupported("NSView"), vst3::kResultFalse);
        ASSERT_EQ(view->setFrame(&frame), vst3::kResultOk);
        ASSERT_EQ(view->attached(parent, Vst3View::platformType()), vst3::kResultOk);
        EXPECT_EQ(view->attached(parent, Vst3View::platformType()), vst3::kResultFalse) << "attached once";
        vst3::IPlugView* second = vst3.controller->createView(vst3::kEditorViewType);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->attached(parent, Vst3View::platformType()), vst3::kResultFalse) << "one editor per instance";
        second->release();
        vst3::ViewRect size{};
        ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
        EXPECT_GT(size.right, 0);
        EXPECT_GT(size.bottom, 0);
        EXPECT_EQ(view->onSize(&size), vst3::kResultOk);
        vst3::ViewRect wider = size;
        wider.right += 10;
        EXPECT_EQ(view->onSize(&wider), vst3::kResultFalse) << "the skin's size only";
        EXPECT_EQ(view->checkSizeConstraint(&wider), vst3::kResultOk);
        EXPECT_EQ(wider.right, size.right);
        if (!TOLVANE_OS_WINDOWS) {
            EXPECT_EQ(frame.timers.size(), 1u) << "the view idles on the host's run loop";
            ASSERT_EQ(frame.handlers.size(), 1u) << "and has it watch the editor's X connection";
            EXPECT_GE(frame.handlers[0].second, 0);
        }
        // A host's value change, then the editor's idle on the run loop.
        vst3.controller->setParamNormalized(param::kDrive, 0.5);
        for (int tick = 0; tick < 5; ++tick) frame.idle();
        // The host's content scale zooms the editor: the view asks the frame
        // for twice its size, and the frame's resize is taken.
        void* object = nullptr;
        ASSERT_EQ(view->queryInterface(vst3::IPlugViewContentScaleSupport::iid.bytes, &object), vst3::kResultOk);
        auto* scale = static_cast<vst3::IPlugViewContentScaleSupport*>(object);
        frame.resizeRequested = false;
        EXPECT_EQ(scale->setContentScaleFactor(2.0f), vst3::kResultOk);
        vst3::ViewRect zoomed{};
        ASSERT_EQ(view->getSize(&zoomed), vst3::kResultOk);
        EXPECT_EQ(zoomed.right, 2 * size.right);
        EXPECT_EQ(zoomed.bottom, 2 * size.bottom);
        EXPECT_TRUE(frame.resizeRequested);
        EXPECT_EQ(frame.requested.right - frame.requested.left, zoomed.right);
        EXPECT_EQ(scale->setContentScaleFactor(-1.0f), vst3::kInvalidArgument);
        EXPECT_EQ(scale->setContentScaleFactor(1.0f), vst3::kResultOk);
        scale->release();
        ASSERT_EQ(view->removed(), vst3::kResultOk);
        EXPECT_TRUE(frame.timers.empty());
        EXPECT_TRUE(frame.handlers.empty());
        view->setFrame(nullptr);
        EXPECT_EQ(view->release(), 0u);
    }
}

}  // namespace
