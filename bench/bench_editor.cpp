// Opening the product's editor with the shipped skins: loading the skin,
// building the 89 controls and (with a display) drawing them into a window.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "editor/Editor.h"
#include "gui/vstgui.h"
#include "plugin/PluginGlobals.h"
#include "tolvane/TolvanePlugin.h"

#include "support/HostWindow.h"
#include "support/QuietHost.h"

namespace {

/// The skins beside the built library: <build>/out/skins, found from this
/// program's place in <build>/bench.
std::string skinsFolder() {
    if (const char* env = std::getenv("TOLVANE_SKINS")) return env;
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "out/skins/";
    std::string exe(path, size_t(n));
    std::string dir = exe.substr(0, exe.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/out/skins/";
}

struct Instance {
    Instance() {
        setenv("XDG_CONFIG_HOME", "/tmp/tolvane-bench-config", 1);
        plugin = new TolvanePlugin(testsupport::quietHost);
        PluginGlobals& g = pluginGlobals();
        g.skinList = {skinsFolder() + "Tolvane/skin.txt", skinsFolder() + "Nocturne.psk"};
        editor = static_cast<Editor*>(plugin->getEditor());
    }
    ~Instance() { delete plugin; }
    TolvanePlugin* plugin;
    Editor* editor;
};

void BM_EditorOpenClose(benchmark::State& state) {
    Instance instance;
    instance.plugin->setSkinIndex(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        instance.editor->open(nullptr);
        instance.editor->getFrame()->draw();
        benchmark::DoNotOptimize(instance.editor->getFrame()->getSurface().data());
        instance.editor->close();
    }
    state.SetLabel(state.range(0) == 0 ? "folder skin, headless" : "packed skin, headless");
}
BENCHMARK(BM_EditorOpenClose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A full redraw of the open editor at each zoom (percent): at 200% the 2x
// bitmaps are copied, between 100% and 200% they are resampled.
void BM_EditorRedrawZoomed(benchmark::State& state) {
    Instance instance;
    instance.plugin->setSkinIndex(0);
    pluginGlobals().zoomChoice = static_cast<int32_t>(state.range(0));
    instance.editor->open(nullptr);
    CFrame* frame = instance.editor->getFrame();
    for (auto _ : state) {
        frame->draw();
        benchmark::DoNotOptimize(frame->getSurface().data());
    }
    instance.editor->close();
    pluginGlobals().zoomChoice = 0;
    state.SetLabel(std::to_string(state.range(0)) + "%, folder skin, headless");
}
BENCHMARK(BM_EditorRedrawZoomed)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_EditorOpenCloseX11(benchmark::State& state) {
    Display* display = testsupport::sharedDisplay();
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    Instance instance;
    instance.plugin->setSkinIndex(static_cast<int32_t>(state.range(0)));
    const Window parent = testsupport::createHostWindow(display, 460, 420);
    AEffect* effect = instance.plugin->getAeffect();
    for (auto _ : state) {
        // What a host waits for: open, then the first idle that puts the pixels on screen.
        effect->dispatcher(effect, effEditOpen, 0, reinterpret_cast<VstIntPtr>(display),
                           reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), 0.0f);
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    }
    XDestroyWindow(display, parent);
    XSync(display, False);
    state.SetLabel(state.range(0) == 0 ? "folder skin, X11 window" : "packed skin, X11 window");
}
BENCHMARK(BM_EditorOpenCloseX11)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
