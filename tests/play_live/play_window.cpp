// The player's window under X11: keys pressed on the computer keyboard
// (synthesised with XTest) play the notes the piano strip shows, the
// window draws the editor with the strip under it, at the editor's zoom, and
// Control+Q quits.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include "play_live/PlayFixture.h"
#include "platform/Directory.h"

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

/// The top-level window called `title`, or 0.
Window findWindow(Display* d, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = std::string(name) == title;
        XFree(name);
        if (match) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) found = findWindow(d, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

bool isInside(Display* d, Window w, Window ancestor) {
    while (w && w != ancestor) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (w == root) return false;
        w = parent;
    }
    return w == ancestor && w != 0;
}

void tap(Display* d, KeySym sym, int holdMs) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XFlush(d);
    sleepMs(holdMs);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

double keyFrequency(int key) { return 8.175 * std::pow(2.0, key / 12.0); }

}  // namespace

/// The display there is, else (or when a test wants a screen of its own
/// size) a private Xvfb.
class PlayWindow : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        d_ = display_.empty() ? nullptr : XOpenDisplay(display_.c_str());
        if (!d_) startPrivateServer("1280x1024x24");
    }
    void TearDown() override {
        if (d_) XCloseDisplay(d_);
    }
    void startPrivateServer(const char* screen) {
        if (!toolAvailable("Xvfb")) GTEST_SKIP() << "no X display and no Xvfb (scripts/setup-deps.sh installs xvfb)";
        if (d_) XCloseDisplay(d_);
        d_ = nullptr;
        xvfb_.stop(5.0);
        int n = 150 + ::getpid() % 500;
        while (::access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) ++n;
        display_ = ":" + std::to_string(n);
        ASSERT_TRUE(xvfb_.start({"Xvfb", display_, "-screen", "0", screen, "-nolisten", "tcp"}, {}));
        for (int i = 0; i < 100 && !d_; ++i, sleepMs(50)) d_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(d_, nullptr) << "Xvfb did not start";
    }
    ChildProcess xvfb_;
    std::string display_;
    Display* d_ = nullptr;
};

/// The width and height in a PNG file's header; false when it is none.
bool pngSize(const std::string& path, uint32_t& width, uint32_t& height) {
    std::vector<uint8_t> png(24);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png.resize(std::fread(png.data(), 1, png.size(), f));
    std::fclose(f);
    if (png.size() != 24u) return false;
    auto be32 = [&png](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    width = be32(16);
    height = be32(20);
    return true;
}

TEST_F(PlayWindow, ComputerKeysPlayTheirNotes) {
    if (!toolAvailable("jackd")) GTEST_SKIP() << "jackd is not installed (scripts/setup-deps.sh installs jackd2)";
    Display* d = d_;
    const std::string& display = display_;
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(d, &event, &error, &major, &minor)) << "the X server has no XTEST";

    constexpr int kRate = 48000;
    JackServer server;
    ASSERT_TRUE(server.start(kRate, 256));
    TempFolder config;
    const std::string shot = config.path() + "/window.png";
    ChildProcess player;
    ASSERT_TRUE(player.start({playerPath(), "--audio", "jack", "--midi", "none", "--screenshot", shot},
                             {{"JACK_DEFAULT_SERVER", server.name()}, {"XDG_CONFIG_HOME", config.path()}, {"DISPLAY", display}}));
    ASSERT_TRUE(player.waitFor("tolvane-play: ready", 20.0)) << player.output();

    // The player gives its strip the keyboard once it is on screen.
    Window top = 0;
    bool focused = false;
    for (int i = 0; i < 250 && !focused; ++i, sleepMs(20)) {
        if (!top) top = findWindow(d, DefaultRootWindow(d), "Tolvane Play");
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        focused = top && focus != top && isInside(d, focus, top);
    }
    ASSERT_TRUE(focused) << "the player's strip did not take the keyboard";
    ASSERT_TRUE(player.waitFor("tolvane-play: screenshot", 10.0)) << player.output();

    TestClient client;
    ASSERT_TRUE(client.open(server.name(), int64_t(5.0 * kRate)));
    const auto outs = findPorts(client.client(), "tolvane-play:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 2, 5.0);
    ASSERT_EQ(outs.size(), 2u);
    ASSERT_TRUE(client.connect("", outs));
    client.play({});

    // Z is the base note (C3 at start), E on the upper row an octave and a
    // third above, and after the right arrow (an octave up) Z is C4; a key
    // held past its repeat delay stays one note.
    struct Step {
        KeySym before;
        KeySym key;
        int note;
    };
    const Step steps[] = {{0, XK_z, 48}, {0, XK_e, 64}, {XK_Right, XK_z, 60}};
    for (const Step& s : steps) {
        if (s.before) tap(d, s.before, 30);
        sleepMs(150);
        tap(d, s.key, 700);
        sleepMs(650);
    }
    ASSERT_TRUE(client.waitUntilRecorded(10.0));
    client.close();
    // Control+Q quits: the player ends by itself, through its usual exit.
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    XTestFakeKeyEvent(d, control, True, CurrentTime);
    tap(d, XK_q, 30);
    XTestFakeKeyEvent(d, control, False, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(player.waitFor("blocks,", 10.0)) << "Control+Q did not quit\n" << player.output();
    EXPECT_EQ(player.stop(), 0);

    // Onsets: where the level of 10 ms frames jumps; each note then sounds
    // at its own pitch.
    const std::vector<float>& x = client.channel(0);
    const size_t hop = kRate / 100;
    std::vector<double> level;
    for (size_t i = 0; i + hop <= x.size(); i += hop) {
        double sum = 0;
        for (size_t k = i; k < i + hop; ++k) sum += double(x[k]) * x[k];
        level.push_back(std::sqrt(sum / double(hop)));
    }
    std::vector<size_t> onsets;
    for (size_t k = 3; k < level.size(); ++k)
        if (level[k] > 0.01 && level[k] > 4.0 * level[k - 3] && (onsets.empty() || k * hop > onsets.back() + kRate / 3))
            onsets.push_back((k - 1) * hop);
    ASSERT_EQ(onsets.size(), 3u) << player.output();
    for (size_t i = 0; i < 3; ++i) {
        const double expected = keyFrequency(steps[i].note);
        const size_t from = onsets[i] + kRate / 20, to = from + kRate / 4;
        const double f = fundamentalFrequency(x, kRate, expected, from, to);
        EXPECT_NEAR(1200.0 * std::log2(f / expected), 0.0, 3.0) << "note " << steps[i].note << ": " << f << " Hz";
        if (i > 0) {
            EXPECT_GT(onsets[i] - onsets[i - 1], size_t(kRate * 0.7)) << "a held key retriggered";
        }
    }

    // The screenshot: the editor (460 x 420) with the strip under it.
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(pngSize(shot, width, height)) << shot;
    EXPECT_GE(width, 460u);
    EXPECT_GT(height, 420u + 100u);
}

// The editor's zoom, kept in the plug-in's per-user settings, sizes the
// editor and the strip under it alike.
TEST_F(PlayWindow, TheStripFollowsTheEditorsZoom) {
    // A screen the window at 200% fits on, whatever the display there is.
    startPrivateServer("1920x1200x24");
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    uint32_t unzoomedHeight = 0;
    for (const int percent : {100, 125, 200}) {
        TempFolder config;
        ASSERT_TRUE(platform::makeDirectories(config.path() + "/Kessvik/Tolvane"));
        std::ofstream(config.path() + "/Kessvik/Tolvane/settings.conf") << "zoom=" << percent << "\n";
        const std::string shot = config.path() + "/window.png";
        ChildProcess player;
        ASSERT_TRUE(player.start({playerPath(), "--midi", "none", "--seconds", "1.5", "--screenshot", shot},
                                 {{"JACK_DEFAULT_SERVER", "tolvane-test-none"},
                                  {"XDG_CONFIG_HOME", config.path()},
                                  {"DISPLAY", display_}}));
        ASSERT_TRUE(player.waitFor("blocks,", 20.0)) << player.output();
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(pngSize(shot, width, height)) << player.output();
        if (percent == 100) unzoomedHeight = height;
        EXPECT_EQ(width, uint32_t(460 * percent / 100)) << percent << "%";
        EXPECT_NEAR(double(height), unzoomedHeight * percent / 100.0, 1.0) << percent << "%";
    }
}
