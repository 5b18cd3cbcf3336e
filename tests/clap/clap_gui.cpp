// The editor through the gui extension: embedded into a host window of this
// system's kind, idled on the host's timer, sized as its skin, and closed and
// opened again.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "clap_fixture.h"
#include "engine/ParameterTable.h"
#include "plugin/PluginGlobals.h"
#include "support/HostWindow.h"

namespace {

using claptest::Events;
using claptest::Instance;

/// What the host records of the plug-in's gui and timer requests.
struct GuiHost {
    // One period per registration. Unregistering removes nothing, so the size counts the timers
    // asked for, not those still running.
    std::vector<uint32_t> timers;
    std::vector<std::pair<uint32_t, uint32_t>> resizes;
    static GuiHost& of(const clap_host_t* host) { return *static_cast<GuiHost*>(host->host_data); }
};

// One fixed id is enough while a test has a single editor open. The same 7 is accepted on
// unregistering and passed to on_timer by the test, so the three have to change together.
const clap_host_timer_support_t kTimers = {
    [](const clap_host_t* host, uint32_t period, clap_id* id) {
        GuiHost::of(host).timers.push_back(period);
        *id = 7;
        return true;
    },
    [](const clap_host_t* host, clap_id id) { return id == 7 && !GuiHost::of(host).timers.empty(); },
};

// Size requests are recorded and granted, though the host window itself is not resized. Requests
// to show or hide the editor are refused.
const clap_host_gui_t kGui = {
    [](const clap_host_t*) {},
    [](const clap_host_t* host, uint32_t width, uint32_t height) {
        GuiHost::of(host).resizes.emplace_back(width, height);
        return true;
    },
    [](const clap_host_t*) { return false; },
    [](const clap_host_t*) { return false; },
    [](const clap_host_t*, bool) {},
};

// Compares the text of the identifiers, since equal strings need not share an address. Null is
// CLAP's answer for an extension the host lacks.
const void* hostExtensions(const clap_host_t*, const char* id) {
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimers;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
    return nullptr;
}

/// A host window to embed into; false (and the test skipped) without a display.
bool hostWindow(clap_window_t& window) {
    window.api = nullptr;
#ifdef _WIN32
    HWND parent = testsupport::createHostWindow(800, 600);
    // The caller does the skipping, because GTEST_SKIP returns from the function it stands in and
    // would not end the test from here.
    if (!parent) return false;
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = parent;
#else
    Display* display = testsupport::sharedDisplay();
    if (!display) return false;
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = testsupport::createHostWindow(display, 800, 600);
#endif
    return true;
}

// Asks the window system and not the plug-in, so a set_parent that reports success without
// embedding anything is noticed.
bool hasChildWindow(const clap_window_t& window) {
#ifdef _WIN32
    testsupport::pumpMessages();
    return GetWindow(static_cast<HWND>(window.win32), GW_CHILD) != nullptr;
#else
    Display* display = testsupport::sharedDisplay();
    // Waits until the server has handled the requests already sent on this connection, so that the
    // query sees their effect. False leaves queued events in place.
    XSync(display, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, window.x11, &root, &parent, &children, &count);
    // Xlib allocates the child list and leaves freeing it to the caller; it is null when there are
    // no children.
    if (children) XFree(children);
    return count > 0;
#endif
}

TEST(ClapGui, EmbedsTheEditorIdlesItAndOpensAgain) {
    clap_window_t window{};
    if (!hostWindow(window)) GTEST_SKIP() << "no display";
    // Declared before the instance so that it outlives it: the plug-in may still call the host's
    // tables while it is being destroyed.
    GuiHost recorded;
    Instance clap(hostExtensions, &recorded);
    const auto* gui = static_cast<const clap_plugin_gui_t*>(clap.plugin->get_extension(clap.plugin, CLAP_EXT_GUI));
    const auto* timer = static_cast<const clap_plugin_timer_support_t*>(
        clap.plugin->get_extension(clap.plugin, CLAP_EXT_TIMER_SUPPORT));
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(gui->is_api_supported(clap.plugin, window.api, false));
    EXPECT_FALSE(gui->is_api_supported(clap.plugin, window.api, true)) << "embedded only";
    EXPECT_FALSE(gui->is_api_supported(clap.plugin, CLAP_WINDOW_API_COCOA, false));
    // The second round shows that destroy leaves the plug-in able to make another editor. Timers
    // are kept between rounds, so their count goes 1, 2, while the size requests start afresh.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        recorded.resizes.clear();
        ASSERT_TRUE(gui->create(clap.plugin, window.api, false));
        ASSERT_EQ(recorded.timers.size(), static_cast<size_t>(round + 1)) << "one timer per created editor";
        ASSERT_TRUE(gui->set_parent(clap.plugin, &window));
        EXPECT_TRUE(hasChildWindow(window));
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(gui->get_size(clap.plugin, &width, &height));
        EXPECT_GT(width, 0u);
        EXPECT_GT(height, 0u);
        EXPECT_TRUE(gui->set_size(clap.plugin, width, height));
        EXPECT_FALSE(gui->set_size(clap.plugin, width + 1, height)) << "the skin's size only";
        // The plug-in need not ask for a size here, but a request it does make has to agree with
        // get_size.
        for (const auto& asked : recorded.resizes) EXPECT_EQ(asked, std::make_pair(width, height));
        // A host's value change and the editor's idle on the timer.
        Events in, out;
        in.value(0, param::kDrive, 0.5);
        // The instance is not activated, so the change goes through flush instead of a process
        // block. It comes before the ticks, so that the editor idles with a changed value.
        clap.params->flush(clap.plugin, in.input(), out.output());
        for (int tick = 0; tick < 5; ++tick) timer->on_timer(clap.plugin, 7);
        gui->destroy(clap.plugin);
    }
}

TEST(ClapGui, TheHostsScaleSizesTheEditorUnlessTheUserPickedAZoom) {
    clap_window_t window{};
    if (!hostWindow(window)) GTEST_SKIP() << "no display";
    GuiHost recorded;
    Instance clap(hostExtensions, &recorded);
    // The snapshot held by the instance was taken before this write, and the editor is created
    // after it.
    pluginGlobals().zoomChoice = 0;  // whatever the settings of the machine say
    const auto* gui = static_cast<const clap_plugin_gui_t*>(clap.plugin->get_extension(clap.plugin, CLAP_EXT_GUI));
    ASSERT_NE(gui, nullptr);
    EXPECT_FALSE(gui->set_scale(clap.plugin, 2.0)) << "no editor created yet";
    ASSERT_TRUE(gui->create(clap.plugin, window.api, false));
    EXPECT_FALSE(gui->can_resize(clap.plugin)) << "the zoom's steps come from the editor's menu";
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(clap.plugin, &width, &height));
    // Taken before any scale is accepted; the sizes expected below are worked out from it.
    const uint32_t baseWidth = width, baseHeight = height;
    EXPECT_FALSE(gui->set_scale(clap.plugin, 0.0));
    EXPECT_FALSE(gui->set_scale(clap.plugin, -1.0));
    ASSERT_TRUE(gui->set_scale(clap.plugin, 2.0));
    ASSERT_TRUE(gui->get_size(clap.plugin, &width, &height));
    EXPECT_EQ(width, 2 * baseWidth);
    EXPECT_EQ(height, 2 * baseHeight);
    ASSERT_TRUE(gui->set_parent(clap.plugin, &window));
    EXPECT_TRUE(gui->set_size(clap.plugin, width, height));
    // Another scale while it is open: the host is asked for the new size.
    recorded.resizes.clear();
    // A scale replaces the one before it: 1.5 after 2.0 gives 3/2 of the base width, not three
    // times it. With a base of 401 the integer arithmetic below expects 601.
    ASSERT_TRUE(gui->set_scale(clap.plugin, 1.5));
    ASSERT_TRUE(gui->get_size(clap.plugin, &width, &height));
    EXPECT_EQ(width, baseWidth * 3 / 2);
    ASSERT_FALSE(recorded.resizes.empty());
    // Looks at the last request alone, so steps on the way to the final size are allowed.
    EXPECT_EQ(recorded.resizes.back(), std::make_pair(width, height));
    gui->destroy(clap.plugin);
}

}  // namespace
