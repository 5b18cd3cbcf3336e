// tolvane-host bench: how fast a plug-in renders, in real-time factor and CPU time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/host/ClapHost.h"
#include "tools/host/Vst3Host.h"
#if TOLVANE_HOST_LV2
#include "tools/host/Lv2Host.h"
#endif
#include "tools/host/Commands.h"
#include "tools/host/HostOs.h"
#include "tools/host/HostPlugin.h"
#include "tools/host/MidiFile.h"
#include "tools/host/RenderCore.h"

namespace {

// Returns the exit code 1, so a caller can report and leave in one statement; wrong usage returns
// 2 instead.
int fail(const std::string& message) {
    std::fprintf(stderr, "tolvane-host bench: %s\n", message.c_str());
    return 1;
}

constexpr int kHeldNotes = 16;
constexpr int kLowestNote = 36;
constexpr int kHighestNote = 96;
constexpr int kHeldVelocity = 100;

// One run's measurements: seconds of CPU and of wall time, and the frames rendered in them.
struct HeldTiming {
    double cpu = 0.0;
    double wall = 0.0;
    int64_t frames = 0;
};

// Sixteen notes spread evenly over 36..96 go down before the first block;
// then only the render calls are timed, on the program the plug-in opened with.
bool renderHeld(LoadedPlugin& plugin, const RenderOptions& options, double seconds, HeldTiming& timing,
                std::string& error) {
    AEffect* e = plugin.effect();
    // The timed loop calls this pointer directly, not through the dispatcher, so it has to exist.
    if (!e || !e->processReplacing) {
        error = "the plug-in has no processReplacing";
        return false;
    }
    const int block = options.blockSize;
    const int outputs = std::max(e->numOutputs, 0);
    const int inputs = std::max(e->numInputs, 0);
    std::vector<std::vector<float>> outBuffers(static_cast<size_t>(outputs), std::vector<float>(block, 0.0f));
    std::vector<float> silence(static_cast<size_t>(block), 0.0f);
    // At least one entry, so the plug-in receives a valid array even when it has no outputs or
    // inputs. A negative channel count was raised to zero above.
    std::vector<float*> outPtrs(static_cast<size_t>(std::max(outputs, 1)), nullptr);
    // Every input reads the same block of zeros.
    std::vector<float*> inPtrs(static_cast<size_t>(std::max(inputs, 1)), silence.data());
    for (int c = 0; c < outputs; ++c) outPtrs[static_cast<size_t>(c)] = outBuffers[static_cast<size_t>(c)].data();

    VstMidiEvent midi[kHeldNotes];
    // The event list is a header followed by pointers, so its storage is sized by hand for all
    // sixteen. It and the events are locals of this function and so outlive the render loop, which
    // matters because a plug-in may read them as late as its next process call.
    std::vector<unsigned char> listStorage(sizeof(VstEvents) + kHeldNotes * sizeof(VstEvent*), 0);
    VstEvents* list = reinterpret_cast<VstEvents*>(listStorage.data());
    list->numEvents = kHeldNotes;
    VstEvent** slots = list->events;  // allocated past its declared two entries
    for (int i = 0; i < kHeldNotes; ++i) {
        VstMidiEvent& m = midi[i];
        std::memset(&m, 0, sizeof m);
        m.type = kVstMidiType;
        m.byteSize = sizeof(VstMidiEvent);
        // Adding half the divisor rounds to the nearest note, and both ends are hit exactly. Here
        // the step is 60 / 15 = 4, giving 36, 40, 44 and so on up to 96.
        const int note = kLowestNote + (i * (kHighestNote - kLowestNote) + (kHeldNotes - 1) / 2) / (kHeldNotes - 1);
        m.midiData[0] = static_cast<char>(0x90);
        m.midiData[1] = static_cast<char>(note);
        m.midiData[2] = static_cast<char>(kHeldVelocity);
        slots[i] = reinterpret_cast<VstEvent*>(&m);
    }
    // The shared host state is filled before the notes are sent, so a plug-in that asks for the
    // tempo or process level while handling them gets these values.
    HostState& state = hostState();
    state.processLevel = 4;  // offline
    state.time = VstTimeInfo{};
    state.time.sampleRate = options.sampleRate;
    state.time.tempo = 120.0;
    state.time.timeSigNumerator = 4;
    state.time.timeSigDenominator = 4;
    // The flags tell the plug-in which fields to believe; tempo and time signature would otherwise
    // count as unset.
    state.time.flags = kVstTransportPlaying | kVstTempoValid | kVstTimeSigValid;
    plugin.dispatch(effProcessEvents, 0, 0, list);

    const int64_t total = static_cast<int64_t>(std::ceil(seconds * options.sampleRate));
    // Rounds up to whole blocks. 20 s at 44100 Hz is 882000 frames, which takes 3446 blocks of
    // 256, or 882176 frames; that larger number is what gets reported.
    const int64_t blocks = (total + block - 1) / block;
    float** ins = inPtrs.data();
    float** outs = outPtrs.data();
    const double cpu0 = hostos::threadCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    // Nothing but this loop belongs between the clock readings: allocation, note setup and
    // shutdown stay outside. The output is overwritten by each block and never looked at.
    for (int64_t b = 0; b < blocks; ++b) e->processReplacing(e, ins, outs, block);
    timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    timing.cpu = hostos::threadCpuSeconds() - cpu0;
    timing.frames = blocks * block;
    // Puts the process level back and switches the plug-in off, so it has to be prepared again
    // before another render.
    state.processLevel = 1;
    plugin.dispatch(effStopProcess);
    plugin.dispatch(effMainsChanged, 0, 0);
    return true;
}

int benchHeld(const std::string& path, const RenderOptions& options, double seconds, long repeats) {
    LoadedPlugin plugin;
    std::string error;
    if (!plugin.load(path, error)) return fail(error);
    HeldTiming best;
    // Starts far above any real time, so the first run always replaces it.
    best.cpu = best.wall = 1e30;
    std::vector<double> cpuRuns;
    for (long r = 0; r < repeats; ++r) {
        // A fresh instance for every run: its voices start from the same state.
        if (r > 0) {
            plugin.unload();
            if (!plugin.load(path, error)) return fail(error);
        }
        // Must come before each renderHeld, which sends its notes at once and does not switch the
        // plug-in on itself.
        preparePlugin(plugin, options);
        HeldTiming t;
        if (!renderHeld(plugin, options, seconds, t, error)) return fail(error);
        cpuRuns.push_back(t.cpu);
        best.frames = t.frames;
        best.cpu = std::min(best.cpu, t.cpu);
        best.wall = std::min(best.wall, t.wall);
    }
    plugin.unload();
    std::sort(cpuRuns.begin(), cpuRuns.end());
    // With an odd number of runs the middle one, otherwise the mean of the middle two: index 1 of
    // three, indices 1 and 2 of four. The caller guarantees at least one run, so the index is
    // valid.
    const double medianCpu = cpuRuns.size() % 2 != 0
                                 ? cpuRuns[cpuRuns.size() / 2]
                                 : 0.5 * (cpuRuns[cpuRuns.size() / 2 - 1] + cpuRuns[cpuRuns.size() / 2]);
    // Uses the frames really rendered, not the seconds asked for; they are the same in every run.
    const double audio = static_cast<double>(best.frames) / options.sampleRate;
    // Counts all sixteen notes as sounding throughout. For 882176 frames that is 14114816
    // voice-samples, so 0.1 s of CPU time comes to about 7.08 ns each.
    const double voiceSamples = static_cast<double>(best.frames) * kHeldNotes;
    auto ns = [&](double t) { return voiceSamples > 0 ? t * 1e9 / voiceSamples : 0.0; };
    // Seconds of audio per second of computing: 20 s rendered in 0.5 s is 40x. A time of zero
    // gives 0 instead of a division by zero.
    auto factor = [&](double t) { return t > 0 ? audio / t : 0.0; };
    std::printf("source: %d held notes spread over MIDI notes %d to %d, velocity %d, the plug-in's first program\n",
                kHeldNotes, kLowestNote, kHighestNote, kHeldVelocity);
    std::printf("rendered: %.2f s of audio at %d Hz in blocks of %d, %ld runs, render calls only\n", audio,
                options.sampleRate, options.blockSize, repeats);
    std::printf("cpu time: best %.4f s, median %.4f s, %.2f ms per rendered second\n", best.cpu, medianCpu,
                audio > 0 ? best.cpu * 1000.0 / audio : 0.0);
    std::printf("per voice-sample: best %.3f ns, median %.3f ns (cpu time); best wall %.3f ns\n", ns(best.cpu),
                ns(medianCpu), ns(best.wall));
    std::printf("real-time factor: best %.1fx, median %.1fx (cpu time); best wall %.1fx\n", factor(best.cpu),
                factor(medianCpu), factor(best.wall));
    return 0;
}

}  // namespace

int benchCommand(int argc, char** argv) {
    const ArgList args(argc, argv, 2);
    // The options listed here take a value, so that value is not mistaken for the plug-in's path.
    // A new option with a value has to be added to the list.
    const std::vector<std::string> positional =
        args.positional({"--midi", "--seconds", "--rate", "--block", "--repeat", "--pattern"});
    if (positional.empty()) {
        std::fprintf(stderr,
                     "usage: tolvane-host bench PLUGIN [--pattern held|chords | --midi FILE.mid] [--seconds 20] "
                     "[options]\n");
        return 2;
    }
    RenderOptions options;
    options.keepOutput = false;
    options.tailSeconds = 1.0;
    long n;
    double seconds;
    // The range is tested only after parsing has succeeded, since n has no value before that. The
    // same n serves several options, so each result is copied out before the next parse.
    if (!parseInt(args.value("--rate", "44100"), n) || n < 8000 || n > 384000) return fail("bad --rate");
    options.sampleRate = static_cast<int>(n);
    if (!parseInt(args.value("--block", "256"), n) || n < 1 || n > 16383) return fail("bad --block");
    options.blockSize = static_cast<int>(n);
    // Sets the length of the held notes or of the built-in chords. A MIDI file brings its own
    // length, but the option is still checked.
    if (!parseNumber(args.value("--seconds", "20"), seconds) || seconds <= 0 || seconds > 3600)
        return fail("bad --seconds");
    if (!parseInt(args.value("--repeat", "3"), n) || n < 1 || n > 100) return fail("bad --repeat");
    const long repeats = n;
    const std::string pattern = args.value("--pattern", "held");
    if (pattern != "held" && pattern != "chords") return fail("bad --pattern (held or chords)");
    const bool clap = isClapPath(positional[0]);
    const bool vst3 = isVst3Path(positional[0]);
#if TOLVANE_HOST_LV2
    const bool lv2 = isLv2Path(positional[0]);
#else
    // A constant false lets the shared conditions below compile in a build without LV2.
    const bool lv2 = false;
#endif
    // A MIDI file takes precedence over the held pattern, even one named explicitly. The held test
    // calls the VST 2 interface directly, so the other formats are turned away.
    if (pattern == "held" && !args.has("--midi")) {
        if (clap || vst3 || lv2)
            return fail("a CLAP, VST3 or LV2 plug-in is timed on a song: --pattern chords or --midi FILE.mid");
        return benchHeld(positional[0], options, seconds, repeats);
    }

    MidiFile song;
    std::string error;
    const std::string midiPath = args.value("--midi");
    std::string source;
    if (!midiPath.empty()) {
        if (!readMidiFile(midiPath, song, error)) return fail(error);
        source = midiPath;
    } else {
        // The pattern is made as a MIDI file image and goes through the same parser as a file from
        // disk, so both sources reach the renderers in the same form.
        const std::vector<uint8_t> image = benchPatternFile(seconds);
        if (!parseMidiFile(image.data(), image.size(), song, error)) return fail(error);
        source = "built-in chord pattern";
    }

    // Either format: the same song through the same schedule, render calls
    // and the host's event building timed together.
    LoadedPlugin plugin;
    // One loader object per format is declared, but only the one matching the path is loaded.
    LoadedClap clapPlugin;
    LoadedVst3 vst3Plugin;
#if TOLVANE_HOST_LV2
    LoadedLv2 lv2Plugin;
    if (lv2 && !lv2Plugin.load(positional[0], error)) return fail(error);
#endif
    // A path that matches none of the other formats goes to the VST 2 loader. LV2 has already been
    // loaded above and skips this.
    if (!lv2 && !(clap   ? clapPlugin.load(positional[0], error)
                  : vst3 ? vst3Plugin.load(positional[0], error)
                         : plugin.load(positional[0], error)))
        return fail(error);
    double bestWall = 1e30, bestCpu = 1e30;
    RenderResult result;
    // Unlike the held test, all runs share one loaded instance. Activation or preparation is
    // repeated for each run, before the clocks start.
    for (long r = 0; r < repeats; ++r) {
        if (lv2) {
#if TOLVANE_HOST_LV2
            if (!lv2Plugin.activate(options.sampleRate, options.blockSize)) return fail("the plug-in could not be instantiated");
#endif
        } else if (clap) {
            if (!clapPlugin.activate(options.sampleRate, options.blockSize)) return fail("the plug-in refused to activate");
        } else if (vst3) {
            if (!vst3Plugin.activate(options.sampleRate, options.blockSize)) return fail("the plug-in refused to activate");
        } else {
            preparePlugin(plugin, options);
        }
        // Takes the CPU time of the process, where the held test takes that of the thread.
        const double cpu0 = hostos::processCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        bool rendered = false;
#if TOLVANE_HOST_LV2
        // The else belongs to the assignment after the #endif, so that assignment must remain a
        // single statement directly below. Without LV2 it simply stands alone.
        if (lv2) rendered = lv2Plugin.renderSong(song, options, result, error);
        else
#endif
        rendered = clap   ? clapPlugin.renderSong(song, options, result, error)
                   : vst3 ? vst3Plugin.renderSong(song, options, result, error)
                          : renderSong(plugin, song, options, result, error);
        if (!rendered) return fail(error);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = hostos::processCpuSeconds() - cpu0;
        // Wall and CPU minima are kept separately and may come from different runs.
        bestWall = std::min(bestWall, wall);
        bestCpu = std::min(bestCpu, cpu);
        // Done after both clocks are read, so shutting down is not timed. It also pairs with the
        // activation at the top of the next run.
        if (clap) clapPlugin.deactivate();
        if (vst3) vst3Plugin.deactivate();
#if TOLVANE_HOST_LV2
        if (lv2) lv2Plugin.deactivate();
#endif
    }
    plugin.unload();
    clapPlugin.unload();
    vst3Plugin.unload();
    // The result object is reused, so this is the length of the last run.
    const double audio = static_cast<double>(result.frames) / options.sampleRate;
    std::printf("source: %s\n", source.c_str());
    std::printf("rendered: %.2f s of audio at %d Hz in blocks of %d, best of %ld runs\n", audio,
                options.sampleRate, options.blockSize, repeats);
    // The best time is the divisor, so it is tested first; a zero prints 0.0x.
    std::printf("wall time: %.3f s, real-time factor %.1fx\n", bestWall, bestWall > 0 ? audio / bestWall : 0.0);
    std::printf("cpu time: %.3f s, %.2f ms per rendered second\n", bestCpu, audio > 0 ? bestCpu * 1000.0 / audio : 0.0);
    return 0;
}
