// tolvane-host render: plays a standard MIDI file through a plug-in into a WAV file.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/Directory.h"
#include "tools/host/ClapHost.h"
#if TOLVANE_HOST_LV2
#include "tools/host/Lv2Host.h"
#endif
#include "tools/host/Commands.h"
#include "engine/Parameter.h"
#include "engine/ParameterTable.h"
#include "tools/host/HostPlugin.h"
#include "tools/host/MidiFile.h"
#include "tools/host/RenderCore.h"
#include "tools/host/Vst3Host.h"
#include "tools/host/WavWriter.h"

namespace {

// Renders a song through a plug-in in one pass: check the options, read the MIDI file, load the
// plug-in, apply the settings, render, save the state if asked, and write the WAV file last.
// renderCommand does this itself for VST 2, and hands CLAP and VST3 to renderWithState and LV2 to
// renderLv2; all fill a RenderResult that finishRender writes. Settings go from broad to narrow, a
// saved state first and single parameters after it, because a later step overwrites an earlier
// one. A failure before the last step leaves through fail, and no WAV file is written.
constexpr size_t kMaxChunkFileBytes = size_t(1) << 28;

int fail(const std::string& message) {
    std::fprintf(stderr, "tolvane-host render: %s\n", message.c_str());
    return 1;
}

// The limit passed on is 1 << 28, or 268435456 bytes. On failure bytes is left as it was.
bool readFile(const std::string& path, std::vector<char>& bytes) {
    std::string read;
    if (platform::readFile(path, kMaxChunkFileBytes, read) != platform::ReadFileResult::ok) return false;
    bytes.assign(read.begin(), read.end());
    return true;
}

/// The whole file replaced; `reason` says why it could not be.
bool writeFile(const std::string& path, const char* data, size_t size, std::string& reason) {
    // A null data pointer counts as no bytes whatever size says, so the result is an empty file
    // instead of a read through null.
    return platform::writeFileAtomically(path, data, data ? size : 0, &reason);
}

/// Each --set PARAMETER=VALUE as the index `find` names and a value in 0..1;
/// false (with `bad` set) at the first that is not one.
template <class Find>
bool readAssignments(const ArgList& args, Find&& find, std::vector<std::pair<int64_t, double>>& out, std::string& bad) {
    for (const std::string& assignment : args.values("--set")) {
        // Only the first '=' splits the text. Without one the index becomes -1, which also stands
        // for an unknown name, and the test below stops before it parses a value.
        const size_t eq = assignment.find('=');
        const int64_t index = eq == std::string::npos ? -1 : find(assignment.substr(0, eq));
        double value;
        if (index < 0 || !parseNumber(assignment.substr(eq + 1), value) || value < 0 || value > 1) {
            bad = "bad --set " + assignment + " (PARAMETER=VALUE: an index, name or key, VALUE in 0..1)";
            return false;
        }
        // Duplicates are kept. The callers apply the list in order, so the last entry for a
        // parameter wins.
        out.emplace_back(index, value);
    }
    return true;
}

/// Each --ramp PARAMETER=FROM:TO (or --automate, the same) as the id `find`
/// names and two values in 0..1; false (with `bad` set) at the first that is
/// not one.
template <class Find>
bool readRamps(const ArgList& args, Find&& find, std::vector<ParameterRamp>& out, std::string& bad) {
    out.clear();
    // Entries from --ramp all come before those from --automate, however the command line mixes
    // them.
    for (const char* option : {"--ramp", "--automate"})
    for (const std::string& ramp : args.values(option)) {
        const size_t eq = ramp.find('=');
        // The colon is looked for after the '=', so one inside the name does no harm. For
        // cutoff=0.2:0.8, eq is 6 and colon is 10, so FROM is the 3 characters from 7 and TO
        // starts at 11.
        const size_t colon = eq == std::string::npos ? std::string::npos : ramp.find(':', eq);
        const int64_t id = eq == std::string::npos ? -1 : find(ramp.substr(0, eq));
        double from, to;
        // The id and the colon are tested first, because the cuts that follow make sense only when
        // both marks were found. from and to hold values only once both parses have succeeded, so
        // their ranges are tested last.
        if (id < 0 || colon == std::string::npos || !parseNumber(ramp.substr(eq + 1, colon - eq - 1), from) ||
            !parseNumber(ramp.substr(colon + 1), to) || from < 0 || from > 1 || to < 0 || to > 1) {
            bad = std::string("bad ") + option + " " + ramp + " (PARAMETER=FROM:TO: an index, name or key, values in 0..1)";
            return false;
        }
        out.push_back({id, from, to});
    }
    return true;
}

/// Writes the rendered song and says what it holds.
int finishRender(const RenderResult& result, const std::string& outPath, const RenderOptions& options,
                 const std::string& format) {
    std::string error;
    if (!writeWav(outPath, result.channels, options.sampleRate,
                  format == "pcm16" ? WavFormat::pcm16 : WavFormat::float32, error))
        return fail(error);

    // The peak is the largest absolute value over all channels. std::fmax passes over a NaN sample
    // instead of letting it become the peak.
    float peak = 0.0f;
    for (const auto& ch : result.channels)
        for (float v : ch) peak = std::fmax(peak, std::fabs(v));
    // A peak of 0.5 prints as -6.0 dBFS, since 20 * log10(0.5) is about -6.02. Silence has no
    // logarithm and prints as -999.0.
    std::printf("rendered %.2f s (%lld frames, %zu channels, %ld MIDI events) to %s, peak %.1f dBFS\n",
                static_cast<double>(result.frames) / options.sampleRate, static_cast<long long>(result.frames),
                result.channels.size(), result.eventsSent, outPath.c_str(),
                peak > 0 ? 20.0 * std::log10(peak) : -999.0);
    return 0;
}

/// render for a plug-in whose format keeps one whole state (CLAP, VST3): the
/// state (the plug-in's own, or a VST 2 bank chunk) stands for the chunk, and
/// programs are not offered. `setNormalized(id, value)` sets a parameter
/// outside a block from its normalised value.
template <class Loaded, class SetNormalized>
int renderWithState(const std::string& format, Loaded& plugin, SetNormalized&& setNormalized, const ArgList& args,
                    const std::string& pluginPath, const MidiFile& song, const RenderOptions& options,
                    bool programChunk, RenderResult& result) {
    std::string error;
    if (!plugin.load(pluginPath, error)) return fail(error);
    if (programChunk) return fail("a " + format + " plug-in saves its whole state: --chunk-kind bank");
    if (!args.value("--program").empty())
        return fail("--program: " + format + " plug-ins take their programs through the state");
    if (!plugin.activate(options.sampleRate, options.blockSize))
        return fail("the " + format + " plug-in refused to activate");
    const std::string chunkIn = args.value("--chunk-in");
    if (!chunkIn.empty()) {
        std::vector<char> bytes;
        if (!readFile(chunkIn, bytes)) return fail("cannot read " + chunkIn);
        if (!plugin.loadState(bytes)) return fail("the plug-in refused the state in " + chunkIn);
    }
    const auto find = [&](const std::string& name) { return plugin.parameterId(name); };
    std::vector<std::pair<int64_t, double>> assignments;
    if (!readAssignments(args, find, assignments, error)) return fail(error);
    // Done after the state has been loaded, which could otherwise overwrite these values.
    for (const auto& [id, value] : assignments) setNormalized(id, value);
    // options is const here, so the ramps go into a copy that is used for the rendering alone.
    RenderOptions ramped = options;
    if (!readRamps(args, find, ramped.ramps, error)) return fail(error);
    if (!plugin.renderSong(song, ramped, result, error)) return fail(error);
    const std::string chunkOut = args.value("--chunk-out");
    if (!chunkOut.empty()) {
        std::vector<char> bytes;
        // Taken after the song, so the file describes the plug-in as the render left it, not as it
        // was loaded.
        if (!plugin.saveState(bytes)) return fail("the plug-in saved no state");
        std::string reason;
        if (!writeFile(chunkOut, bytes.data(), bytes.size(), reason))
            return fail("cannot create " + chunkOut + ": " + reason);
    }
    plugin.unload();
    return 0;
}

/// A .clap takes real values (for this instrument's rows, what the table maps the normalised one to).
int renderClap(const ArgList& args, const std::string& pluginPath, const MidiFile& song, const RenderOptions& options,
               bool programChunk, RenderResult& result) {
    LoadedClap clap;
    // Captures clap by reference before anything is loaded, which works because renderWithState
    // calls it only after load has succeeded.
    const auto set = [&](int64_t id, double value) {
        clap.setParameter(static_cast<clap_id>(id), clap.realValue(static_cast<clap_id>(id), value));
    };
    return renderWithState("CLAP", clap, set, args, pluginPath, song, options, programChunk, result);
}

/// A .vst3 takes the normalised values as they are.
int renderVst3(const ArgList& args, const std::string& pluginPath, const MidiFile& song, const RenderOptions& options,
               bool programChunk, RenderResult& result) {
    LoadedVst3 vst3;
    // Before ::, C++ looks only for namespaces, types and templates, so vst3:: still means the
    // namespace although a local variable has the same name.
    const auto set = [&](int64_t id, double value) { vst3.setParameter(static_cast<vst3::ParamID>(id), value); };
    return renderWithState("VST3", vst3, set, args, pluginPath, song, options, programChunk, result);
}

#if TOLVANE_HOST_LV2
/// render for an LV2 bundle: the state (the plug-in's own, or a VST 2 bank
/// chunk) stands for the chunk; --preset applies one of the bundle's presets
/// (a URI, a label or a number from 1), as hosts apply them, before --set.
int renderLv2(const ArgList& args, const std::string& pluginPath, const MidiFile& song, RenderOptions options,
              bool programChunk, RenderResult& result) {
    LoadedLv2 lv2;
    std::string error;
    if (!lv2.load(pluginPath, error)) return fail(error);
    if (programChunk) return fail("an LV2 plug-in saves its whole state: --chunk-kind bank");
    if (!args.value("--program").empty()) return fail("--program: LV2 plug-ins take their programs as presets (--preset)");
    if (!lv2.activate(options.sampleRate, options.blockSize)) return fail("the LV2 plug-in could not be instantiated");
    const std::string chunkIn = args.value("--chunk-in");
    if (!chunkIn.empty()) {
        std::vector<char> bytes;
        if (!readFile(chunkIn, bytes)) return fail("cannot read " + chunkIn);
        if (!lv2.loadState(bytes)) return fail("the plug-in refused the state in " + chunkIn);
    }
    const std::string preset = args.value("--preset");
    // Comes after the --chunk-in state, so where both set a value the preset wins.
    if (!preset.empty() && !lv2.applyPreset(preset, error)) return fail(error);
    std::vector<std::pair<int64_t, double>> assignments;
    if (!readAssignments(args, [&](const std::string& name) { return lv2.controlPort(name); }, assignments, error))
        return fail(error);
    // readAssignments let through only port numbers of 0 or more, so the cast to unsigned keeps
    // their value. realValue turns the 0..1 value into the one the port itself takes.
    for (const auto& [port, value] : assignments)
        lv2.setControl(static_cast<uint32_t>(port), static_cast<float>(lv2.realValue(static_cast<uint32_t>(port), value)));
    if (!readRamps(args, [&](const std::string& name) { return lv2.controlPort(name); }, options.ramps, error))
        return fail(error);
    if (!lv2.renderSong(song, options, result, error)) return fail(error);
    const std::string chunkOut = args.value("--chunk-out");
    if (!chunkOut.empty()) {
        std::vector<char> bytes;
        if (!lv2.saveState(bytes)) return fail("the plug-in saved no state");
        std::string reason;
        if (!writeFile(chunkOut, bytes.data(), bytes.size(), reason))
            return fail("cannot create " + chunkOut + ": " + reason);
    }
    lv2.unload();
    return 0;
}
#endif

}  // namespace

int renderCommand(int argc, char** argv) {
    const ArgList args(argc, argv, 2);
    // Options that take a value must be listed here, because positional uses the list to tell such
    // a value from a plain argument. One left out would have its value taken for a file name.
    const std::vector<std::string> valueOptions = {"--midi", "--out",       "--rate",      "--block",
                                                   "--program", "--set",    "--chunk-in",  "--chunk-out",
                                                   "--chunk-kind", "--format", "--tail", "--ramp", "--preset", "--automate"};
    const std::vector<std::string> positional = args.positional(valueOptions);
    // The MIDI file and the WAV file may also come as plain arguments after the plug-in.
    if (positional.empty()) {
        std::fprintf(stderr, "usage: tolvane-host render PLUGIN --midi FILE.mid --out FILE.wav [options]\n");
        return 2;
    }
    const std::string pluginPath = positional[0];
    // A named option wins over the plain argument, but the places do not shift. In "render P
    // --midi a.mid b.wav" the file b.wav still stands in the MIDI place, so the output path is
    // empty and the command fails below.
    const std::string midiPath = args.value("--midi", positional.size() > 1 ? positional[1] : "");
    const std::string outPath = args.value("--out", positional.size() > 2 ? positional[2] : "");
    if (midiPath.empty() || outPath.empty()) return fail("--midi and --out are required");

    RenderOptions options;
    long n;
    double x;
    // n and x are reused from option to option, and a value reaches options only after its range
    // check.
    if (!parseInt(args.value("--rate", "44100"), n) || n < 8000 || n > 384000) return fail("bad --rate");
    options.sampleRate = static_cast<int>(n);
    if (!parseInt(args.value("--block", "256"), n) || n < 1 || n > 65536) return fail("bad --block (1..65536)");
    options.blockSize = static_cast<int>(n);
    if (!parseNumber(args.value("--tail", "2"), x) || x < 0 || x > 600) return fail("bad --tail");
    options.tailSeconds = x;
    const std::string format = args.value("--format", "float");
    if (format != "float" && format != "pcm16") return fail("--format is float or pcm16");
    const std::string chunkKind = args.value("--chunk-kind", "bank");
    if (chunkKind != "bank" && chunkKind != "program") return fail("--chunk-kind is bank or program");
    // The VST 2 chunk calls take 0 for the whole bank and 1 for the current program. The same
    // choice serves --chunk-in and --chunk-out.
    const VstInt32 chunkIndex = chunkKind == "program" ? 1 : 0;

    MidiFile song;
    std::string error;
    // Read before a plug-in is loaded, so a bad song ends the command early.
    if (!readMidiFile(midiPath, song, error)) return fail(error);

    RenderResult result;
    if (isClapPath(pluginPath) || isVst3Path(pluginPath)) {
        const int status = isClapPath(pluginPath)
                               ? renderClap(args, pluginPath, song, options, chunkIndex == 1, result)
                               : renderVst3(args, pluginPath, song, options, chunkIndex == 1, result);
        if (status != 0) return status;
        return finishRender(result, outPath, options, format);
    }
#if TOLVANE_HOST_LV2
    if (isLv2Path(pluginPath)) {
        const int status = renderLv2(args, pluginPath, song, options, chunkIndex == 1, result);
        if (status != 0) return status;
        return finishRender(result, outPath, options, format);
    }
#endif
    LoadedPlugin plugin;
    if (!plugin.load(pluginPath, error)) return fail(error);
    AEffect* e = plugin.effect();
    preparePlugin(plugin, options);

    const std::string chunkIn = args.value("--chunk-in");
    if (!chunkIn.empty()) {
        std::vector<char> bytes;
        if (!readFile(chunkIn, bytes)) return fail("cannot read " + chunkIn);
        if (!(e->flags & effFlagsProgramChunks)) return fail("the plug-in does not take chunks");
        // An empty file passes the checks but sends nothing, since there is no data to point at.
        if (!bytes.empty()) plugin.dispatch(effSetChunk, chunkIndex, static_cast<VstIntPtr>(bytes.size()), bytes.data());
    }
    const std::string program = args.value("--program");
    if (!program.empty()) {
        // Programs count from 0: with 128 of them, 127 is accepted and 128 is refused.
        if (!parseInt(program, n) || n < 0 || n >= e->numPrograms) return fail("bad --program");
        // VST 2 brackets a program change with begin and end calls. It follows the chunk, so the
        // program is chosen from the loaded bank, and it precedes --set, because a change of
        // program could replace the values set there.
        plugin.dispatch(effBeginSetProgram);
        plugin.dispatch(effSetProgram, 0, n);
        plugin.dispatch(effEndSetProgram);
    }
    std::vector<std::pair<int64_t, double>> assignments;
    if (!readAssignments(args, [&](const std::string& name) { return plugin.parameterIndex(name); }, assignments,
                         error))
        return fail(error);
    for (const auto& [index, value] : assignments)
        e->setParameter(e, static_cast<VstInt32>(index), static_cast<float>(value));
    if (!readRamps(args, [&](const std::string& name) { return plugin.parameterIndex(name); }, options.ramps, error))
        return fail(error);
    if (!renderSong(plugin, song, options, result, error)) return fail(error);

    const std::string chunkOut = args.value("--chunk-out");
    if (!chunkOut.empty()) {
        void* data = nullptr;
        // The plug-in points data at memory of its own, so it must be written out before unload.
        // An answer of 0 or less gives an empty file.
        const VstIntPtr size = plugin.dispatch(effGetChunk, chunkIndex, 0, &data);
        std::string reason;
        if (!writeFile(chunkOut, static_cast<const char*>(data), size > 0 ? static_cast<size_t>(size) : 0, reason))
            return fail("cannot create " + chunkOut + ": " + reason);
    }
    plugin.unload();
    return finishRender(result, outPath, options, format);
}
