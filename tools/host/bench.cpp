// tolvane-host bench: how fast a plug-in renders, in real-time factor and CPU time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

#include "tools/host/Commands.h"
#include "tools/host/HostPlugin.h"
#include "tools/host/MidiFile.h"
#include "tools/host/RenderCore.h"

namespace {

double cpuSeconds() {
#if defined(_WIN32)
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) return 0.0;
    const auto toSeconds = [](const FILETIME& f) {
        return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) * 1e-7;
    };
    return toSeconds(kernel) + toSeconds(user);
#else
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
#endif
}

int fail(const std::string& message) {
    std::fprintf(stderr, "tolvane-host bench: %s\n", message.c_str());
    return 1;
}

}  // namespace

int benchCommand(int argc, char** argv) {
    const ArgList args(argc, argv, 2);
    const std::vector<std::string> positional =
        args.positional({"--midi", "--seconds", "--rate", "--block", "--repeat"});
    if (positional.empty()) {
        std::fprintf(stderr, "usage: tolvane-host bench PLUGIN [--midi FILE.mid] [--seconds 20] [options]\n");
        return 2;
    }
    RenderOptions options;
    options.keepOutput = false;
    options.tailSeconds = 1.0;
    long n;
    double seconds;
    if (!parseInt(args.value("--rate", "44100"), n) || n < 8000 || n > 384000) return fail("bad --rate");
    options.sampleRate = static_cast<int>(n);
    if (!parseInt(args.value("--block", "256"), n) || n < 1 || n > 16383) return fail("bad --block");
    options.blockSize = static_cast<int>(n);
    if (!parseNumber(args.value("--seconds", "20"), seconds) || seconds <= 0 || seconds > 3600)
        return fail("bad --seconds");
    if (!parseInt(args.value("--repeat", "3"), n) || n < 1 || n > 100) return fail("bad --repeat");
    const long repeats = n;

    MidiFile song;
    std::string error;
    const std::string midiPath = args.value("--midi");
    std::string source;
    if (!midiPath.empty()) {
        if (!readMidiFile(midiPath, song, error)) return fail(error);
        source = midiPath;
    } else {
        const std::vector<uint8_t> image = benchPatternFile(seconds);
        if (!parseMidiFile(image.data(), image.size(), song, error)) return fail(error);
        source = "built-in chord pattern";
    }

    LoadedPlugin plugin;
    if (!plugin.load(positional[0], error)) return fail(error);
    double bestWall = 1e30, bestCpu = 1e30;
    RenderResult result;
    for (long r = 0; r < repeats; ++r) {
        preparePlugin(plugin, options);
        const double cpu0 = cpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        if (!renderSong(plugin, song, options, result, error)) return fail(error);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = cpuSeconds() - cpu0;
        bestWall = std::min(bestWall, wall);
        bestCpu = std::min(bestCpu, cpu);
    }
    plugin.unload();
    const double audio = static_cast<double>(result.frames) / options.sampleRate;
    std::printf("source: %s\n", source.c_str());
    std::printf("rendered: %.2f s of audio at %d Hz in blocks of %d, best of %ld runs\n", audio,
                options.sampleRate, options.blockSize, repeats);
    std::printf("wall time: %.3f s, real-time factor %.1fx\n", bestWall, bestWall > 0 ? audio / bestWall : 0.0);
    std::printf("cpu time: %.3f s, %.2f ms per rendered second\n", bestCpu, audio > 0 ? bestCpu * 1000.0 / audio : 0.0);
    return 0;
}
