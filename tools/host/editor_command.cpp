// tolvane-host editor PLUGIN [--screenshot FILE.png] [--program N] [--seconds S] [--cycles N]
//
// Opens the plug-in's editor in a top-level window of its own and runs the
// idle loop until the window is closed. With --screenshot the window is opened,
// drawn, its pixels are written to a PNG file and it closes again; --seconds
// ends the loop after that many seconds; --cycles opens and closes the editor
// that many times and then exits (for unattended leak checks).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gui/Surface.h"
#include "tools/host/Commands.h"
#include "tools/host/HostPlugin.h"
#include "tools/host/editor_command.h"

namespace {

struct Options {
    std::string plugin;
    std::string screenshot;
    int program = -1;
    double seconds = -1.0;
    int cycles = 1;
    bool cyclesGiven = false;  // the run ends after the last cycle
};

void usage() {
    std::fprintf(stderr,
                 "usage: tolvane-host editor PLUGIN [--screenshot FILE.png] [--program N] [--seconds S] "
                 "[--cycles N]\n");
}

bool parseInt(const char* s, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != 0 || v < -1000000 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

bool parseOptions(int argc, char** argv, Options& o) {
    if (argc < 3) return false;
    o.plugin = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--screenshot" && hasValue) {
            o.screenshot = argv[++i];
        } else if (a == "--program" && hasValue) {
            if (!parseInt(argv[++i], o.program) || o.program < 0) return false;
        } else if (a == "--seconds" && hasValue) {
            int s = 0;
            if (!parseInt(argv[++i], s) || s < 0) return false;
            o.seconds = s;
        } else if (a == "--cycles" && hasValue) {
            if (!parseInt(argv[++i], o.cycles) || o.cycles < 1) return false;
            o.cyclesGiven = true;
        } else {
            return false;
        }
    }
    return true;
}

/// Idle calls and window events for `ms` milliseconds (about 50 per second).
bool runIdle(const LoadedPlugin& plugin, EditorHostWindow& window, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        if (!window.pump()) return false;
        plugin.dispatch(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return true;
}

}  // namespace

bool editorSize(const LoadedPlugin& plugin, int32_t& width, int32_t& height) {
    ERect* r = nullptr;
    if (!plugin.dispatch(effEditGetRect, 0, 0, &r) || !r) return false;
    width = r->right - r->left;
    height = r->bottom - r->top;
    return width > 0 && height > 0;
}

bool saveScreenshot(EditorHostWindow& window, const std::string& path) {
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!window.capture(pixels, w, h) || w <= 0 || h <= 0) return false;
    Surface surface(w, h);
    for (size_t i = 0; i < pixels.size(); ++i) surface.data()[i] = pixels[i] | 0xFF000000u;
    return surface.writePng(path);
}

int editorCommand(int argc, char** argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) {
        usage();
        return 2;
    }
    LoadedPlugin plugin;
    std::string error;
    if (!plugin.load(o.plugin, error)) {
        std::fprintf(stderr, "tolvane-host: %s\n", error.c_str());
        return 1;
    }
    if (!(plugin.effect()->flags & effFlagsHasEditor)) {
        std::fprintf(stderr, "tolvane-host: the plug-in has no editor\n");
        return 1;
    }
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(hostState().sampleRate));
    plugin.dispatch(effSetBlockSize, 0, hostState().blockSize);
    if (o.program >= 0) plugin.dispatch(effSetProgram, 0, o.program);

    int32_t width = 460, height = 420;
    editorSize(plugin, width, height);
    std::unique_ptr<EditorHostWindow> window = createEditorHostWindow();
    const std::string title = plugin.text(effGetEffectName) + " - " + plugin.text(effGetProgramName);
    if (!window || !window->create(width, height, title)) {
        std::fprintf(stderr, "tolvane-host: cannot open a window (is a display available?)\n");
        return 1;
    }

    int status = 0;
    for (int cycle = 0; cycle < o.cycles && status == 0; ++cycle) {
        plugin.dispatch(effEditOpen, 0, window->displayHandle(), window->parentHandle());
        int32_t w = width, h = height;
        if (editorSize(plugin, w, h) && (w != width || h != height)) {
            width = w;
            height = h;
            window->resize(width, height);
        }
        const bool last = cycle + 1 == o.cycles;
        if (!o.screenshot.empty() || !last || o.seconds >= 0.0 || o.cyclesGiven) {
            // Long enough for the window to map and the editor to draw.
            bool open = runIdle(plugin, *window, 300);
            if (open && last && o.seconds > 0.0) open = runIdle(plugin, *window, int(o.seconds * 1000.0));
            if (open && last && !o.screenshot.empty()) {
                if (saveScreenshot(*window, o.screenshot)) {
                    std::printf("screenshot: %s (%dx%d)\n", o.screenshot.c_str(), width, height);
                } else {
                    std::fprintf(stderr, "tolvane-host: cannot write %s\n", o.screenshot.c_str());
                    status = 1;
                }
            }
        } else {
            while (runIdle(plugin, *window, 1000)) {
            }
        }
        plugin.dispatch(effEditClose);
        window->pump();
    }
    window->destroy();
    plugin.unload();
    return status;
}
