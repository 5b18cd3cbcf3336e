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
#include "platform/Os.h"
#include "tools/host/ClapHost.h"
#if TOLVANE_HOST_LV2
#include "tools/host/Lv2Host.h"
#endif
#include "tools/host/Commands.h"
#include "tools/host/HostPlugin.h"
#include "tools/host/Vst3Host.h"
#include "tools/host/Vst3HostObjects.h"
#include "tools/host/editor_command.h"

namespace {

// Shows a plug-in's editor inside a window the host owns, with one function for each plug-in
// format. editorCommand parses the arguments into Options, picks the function by the plug-in's
// path and handles VST 2 itself. Each function loads the plug-in, makes one window, and in each
// cycle opens the editor in it, waits in runCycle and closes the editor. At the end of a run the
// order matters: the editor goes before the window, and the window before the plug-in is unloaded.
// The status is 0 for success, 1 for a failure and 2 for bad arguments.
struct Options {
    std::string plugin;
    std::string screenshot;
    int program = -1;
    // Negative means no limit was given, which differs from 0: --seconds 0 still ends the run
    // after the short opening wait in runCycle.
    double seconds = -1.0;
    int cycles = 1;
    bool cyclesGiven = false;  // the run ends after the last cycle
};

void usage() {
    std::fprintf(stderr,
                 "usage: tolvane-host editor PLUGIN [--screenshot FILE.png] [--program N] [--seconds S] "
                 "[--cycles N]\n");
}

// Accepts a decimal number that uses up the entire string, so "12x" and an empty string fail and
// leave out unchanged. The limit of one million either way also catches strtol's overflow results
// and keeps the millisecond product in runCycle within an int.
bool parseInt(const char* s, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != 0 || v < -1000000 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

// argv[1] is the command name and argv[2] the plug-in, so options start at index 3. An option that
// comes last without its value drops through to the final branch and is refused like an unknown
// word. A repeated option keeps its last value.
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
            // Kept apart from the count because --cycles 1 ends by itself, while a plain run with
            // the same count of 1 stays open.
            o.cyclesGiven = true;
        } else {
            return false;
        }
    }
    return true;
}

/// Idle calls and window events for `ms` milliseconds (about 50 per second).
template <class Idle>
bool runIdle(Idle&& idle, EditorHostWindow& window, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Makes at least one pass, even for 0 ms. Events are pumped first, so a closed window returns
    // false before the editor gets another idle call.
    do {
        if (!window.pump()) return false;
        idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return true;
}

/// One cycle's wait with the editor open: long enough for the window to map
/// and the editor to draw, then --seconds and --screenshot on the last one,
/// or until the user closes the window. Answers the command's status.
template <class Idle>
int runCycle(Idle&& idle, EditorHostWindow& window, const Options& o, bool last, int32_t width, int32_t height) {
    // The open-ended run needs all four conditions, since a screenshot, a time limit or an
    // explicit --cycles gives the run an end of its own. Closing the window is noticed at the next
    // pump, not at the end of the one-second slice.
    if (o.screenshot.empty() && last && o.seconds < 0.0 && !o.cyclesGiven) {
        while (runIdle(idle, window, 1000)) {
        }
        return 0;
    }
    bool open = runIdle(idle, window, 300);
    // The seconds come on top of the 300 ms. The largest accepted value, 1000000, gives 1000000000
    // ms, which still fits a 32-bit int.
    if (open && last && o.seconds > 0.0) open = runIdle(idle, window, int(o.seconds * 1000.0));
    if (open && last && !o.screenshot.empty()) {
        if (!saveScreenshot(window, o.screenshot)) {
            std::fprintf(stderr, "tolvane-host: cannot write %s\n", o.screenshot.c_str());
            return 1;
        }
        std::printf("screenshot: %s (%dx%d)\n", o.screenshot.c_str(), width, height);
    }
    return 0;
}

/// The editor of a CLAP plug-in, embedded through its gui extension and
/// idled on the host's timers.
int clapEditorCommand(const Options& o) {
    LoadedClap clap;
    std::string error;
    if (!clap.load(o.plugin, error)) {
        std::fprintf(stderr, "tolvane-host: %s\n", error.c_str());
        return 1;
    }
    const auto* gui = clap.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    const char* api = platform::kWindows ? CLAP_WINDOW_API_WIN32 : CLAP_WINDOW_API_X11;
    // The false asks for an embedded editor rather than a floating one, and create below is called
    // with the same choice.
    if (!gui || !gui->is_api_supported(clap.plugin(), api, false)) {
        std::fprintf(stderr, "tolvane-host: the plug-in has no editor\n");
        return 1;
    }
    clap.activate(static_cast<int>(hostState().sampleRate), hostState().blockSize);
    if (o.program >= 0) std::fprintf(stderr, "tolvane-host: --program is for VST 2 plug-ins; ignored\n");
    std::unique_ptr<EditorHostWindow> window = createEditorHostWindow();
    const clap_plugin_t* plugin = clap.plugin();
    uint32_t width = 460, height = 420;
    int status = 0;
    for (int cycle = 0; cycle < o.cycles && status == 0; ++cycle) {
        if (!gui->create(plugin, api, false)) {
            std::fprintf(stderr, "tolvane-host: the plug-in refused to create its editor\n");
            status = 1;
            break;
        }
        gui->get_size(plugin, &width, &height);
        // The window is made once, at the size the first editor reports, and reused by later
        // cycles. Failure returns here, so the lines below can use window without a check.
        if (cycle == 0 && (!window || !window->create(int32_t(width), int32_t(height), plugin->desc->name))) {
            std::fprintf(stderr, "tolvane-host: cannot open a window (is a display available?)\n");
            gui->destroy(plugin);
            return 1;
        }
        clap_window_t parent{};
        parent.api = api;
        parent.ptr = window->parentHandle();
        // The handle fields of clap_window_t share a union. X11 names windows by integer, so the
        // id carried as a pointer is turned back into a number.
        if (!platform::kWindows) parent.x11 = static_cast<clap_xwnd>(reinterpret_cast<uintptr_t>(window->parentHandle()));
        if (!gui->set_parent(plugin, &parent)) {
            std::fprintf(stderr, "tolvane-host: the editor did not open in the window\n");
            gui->destroy(plugin);
            status = 1;
            break;
        }
        uint32_t w = width, h = height;
        // The editor may settle on another size once it has a parent, so it is asked again and the
        // window follows.
        if (gui->get_size(plugin, &w, &h) && (w != width || h != height)) {
            width = w;
            height = h;
            window->resize(int32_t(width), int32_t(height));
        }
        gui->show(plugin);
        status = runCycle([&] { clap.idle(); }, *window, o, cycle + 1 == o.cycles, int32_t(width), int32_t(height));
        // Undoes show and create in reverse while the parent window still exists. The pump
        // afterwards delivers the events this leaves behind before the next cycle starts.
        gui->hide(plugin);
        gui->destroy(plugin);
        window->pump();
    }
    // window can be null here: if the first create is refused, the loop ends before the pointer
    // has been tested.
    if (window) window->destroy();
    clap.unload();
    return status;
}

/// The editor of a VST3 plug-in: its view attached to the window, idled on
/// the timers it registers with the frame's run loop (Windows views run
/// their own system timer, which the window's message pump serves).
int vst3EditorCommand(const Options& o) {
    LoadedVst3 vst3;
    std::string error;
    if (!vst3.load(o.plugin, error)) {
        std::fprintf(stderr, "tolvane-host: %s\n", error.c_str());
        return 1;
    }
    const char* type = platform::kWindows ? vst3::kPlatformTypeHWND : vst3::kPlatformTypeX11EmbedWindowID;
    vst3.activate(static_cast<int>(hostState().sampleRate), hostState().blockSize);
    if (o.program >= 0) std::fprintf(stderr, "tolvane-host: --program is for VST 2 plug-ins; ignored\n");
    std::unique_ptr<EditorHostWindow> window = createEditorHostWindow();
    vst3host::Frame frame;
    int32_t width = 460, height = 420;
    int status = 0;
    for (int cycle = 0; cycle < o.cycles && status == 0; ++cycle) {
        // createView hands over a reference that the host must release, so each way out of the
        // cycle below releases the view.
        vst3::IPlugView* view = vst3.controller()->createView(vst3::kEditorViewType);
        if (!view || view->isPlatformTypeSupported(type) != vst3::kResultTrue) {
            std::fprintf(stderr, "tolvane-host: the plug-in has no editor\n");
            if (view) view->release();
            status = 1;
            break;
        }
        vst3::ViewRect size{};
        // The rectangle is given by its edges: left 0 and right 460 make a width of 460. If the
        // call fails, the previous size stays.
        if (view->getSize(&size) == vst3::kResultOk) {
            width = size.right - size.left;
            height = size.bottom - size.top;
        }
        if (cycle == 0 && (!window || !window->create(width, height, "Tolvane"))) {
            std::fprintf(stderr, "tolvane-host: cannot open a window (is a display available?)\n");
            view->release();
            return 1;
        }
        // The frame is set before attaching because a view on Linux reaches the host's run loop
        // through it and may register timers while it attaches.
        view->setFrame(&frame);
        if (view->attached(window->parentHandle(), type) != vst3::kResultOk) {
            std::fprintf(stderr, "tolvane-host: the editor did not open in the window\n");
            view->setFrame(nullptr);
            view->release();
            status = 1;
            break;
        }
        if (view->getSize(&size) == vst3::kResultOk && (size.right - size.left != width || size.bottom - size.top != height)) {
            width = size.right - size.left;
            height = size.bottom - size.top;
            window->resize(width, height);
        }
        status = runCycle([&] { frame.idle(); }, *window, o, cycle + 1 == o.cycles, width, height);
        view->removed();
        view->setFrame(nullptr);
        view->release();
        window->pump();
    }
    if (window) window->destroy();
    vst3.unload();
    return status;
}

#if TOLVANE_HOST_LV2
/// The user interface of an LV2 plug-in, embedded through ui:parent and
/// idled with a silent block of the plug-in before each idle call.
int lv2EditorCommand(const Options& o) {
    LoadedLv2 lv2;
    std::string error;
    if (!lv2.load(o.plugin, error) || !lv2.activate(static_cast<int>(hostState().sampleRate), hostState().blockSize)) {
        std::fprintf(stderr, "tolvane-host: %s\n", error.empty() ? "the plug-in could not be instantiated" : error.c_str());
        return 1;
    }
    if (o.program >= 0) std::fprintf(stderr, "tolvane-host: --program is for VST 2 plug-ins; ignored\n");
    std::unique_ptr<EditorHostWindow> window = createEditorHostWindow();
    uint32_t width = 460, height = 420;
    int status = 0;
    for (int cycle = 0; cycle < o.cycles && status == 0; ++cycle) {
        // The user interface is created straight into its parent, so the window must exist first.
        // It starts at 460 x 420 and is fitted once uiSize has an answer.
        if (cycle == 0 && (!window || !window->create(int32_t(width), int32_t(height), "Tolvane"))) {
            std::fprintf(stderr, "tolvane-host: cannot open a window (is a display available?)\n");
            return 1;
        }
        if (!lv2.openUi(window->parentHandle(), error)) {
            std::fprintf(stderr, "tolvane-host: %s\n", error.c_str());
            status = 1;
            break;
        }
        uint32_t w = 0, h = 0;
        if (lv2.uiSize(w, h) && (w != width || h != height)) {
            width = w;
            height = h;
            window->resize(int32_t(width), int32_t(height));
        }
        status = runCycle([&] { lv2.idleUi(); }, *window, o, cycle + 1 == o.cycles, int32_t(width), int32_t(height));
        lv2.closeUi();
        window->pump();
    }
    if (window) window->destroy();
    lv2.unload();
    return status;
}
#endif

}  // namespace

bool editorSize(const LoadedPlugin& plugin, int32_t& width, int32_t& height) {
    // The plug-in points r at a rectangle of its own, which the host reads and does not free.
    // Without one, width and height keep the caller's values, so the defaults in editorCommand
    // survive.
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
    // The surface is sized from w and h while the loop runs over pixels, so capture must return
    // exactly w * h of them. The OR makes each pixel opaque: 0x00102030 becomes 0xFF102030.
    for (size_t i = 0; i < pixels.size(); ++i) surface.data()[i] = pixels[i] | 0xFF000000u;
    return surface.writePng(path);
}

int editorCommand(int argc, char** argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) {
        usage();
        return 2;
    }
    // The other formats are recognised by path and return from here; whatever is left is loaded as
    // VST 2.
    if (isClapPath(o.plugin)) return clapEditorCommand(o);
    if (isVst3Path(o.plugin)) return vst3EditorCommand(o);
#if TOLVANE_HOST_LV2
    if (isLv2Path(o.plugin)) return lv2EditorCommand(o);
#endif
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
    // Read after effSetProgram, so the title names the program that was asked for.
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
        status = runCycle([&] { plugin.dispatch(effEditIdle); }, *window, o, cycle + 1 == o.cycles, width, height);
        plugin.dispatch(effEditClose);
        window->pump();
    }
    // No null check is needed, since a missing window has returned above. The library goes last
    // because the editor's code must stay loaded until its windows are gone.
    window->destroy();
    plugin.unload();
    return status;
}
