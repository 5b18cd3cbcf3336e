// tolvane-host info PLUGIN: everything the host learns about a plug-in.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/host/ClapHost.h"
#include "tools/host/Vst3Host.h"
#if TOLVANE_HOST_LV2
#include "tools/host/Lv2Host.h"
#endif
#include "tools/host/Commands.h"
#include "tools/host/HostPlugin.h"

namespace {

// Prints a plug-in's description of itself as plain text. infoCommand sends CLAP, VST3 and LV2
// paths to their own printers and handles VST 2 here: it loads the plug-in, reads the fields of
// the effect structure and asks for the rest through dispatch, without opening the editor or
// processing audio. flagNames turns the flag bits into words in the order of its table, so a
// plug-in with just the editor and synth bits gives "HasEditor IsSynth". Bits without a name in
// the table are left out, but the raw number is printed beside the words.
std::string flagNames(VstInt32 flags) {
    static const struct {
        VstInt32 bit;
        const char* name;
    } names[] = {{effFlagsHasEditor, "HasEditor"},         {effFlagsHasClip, "HasClip"},
                 {effFlagsHasVu, "HasVu"},                 {effFlagsCanMono, "CanMono"},
                 {effFlagsCanReplacing, "CanReplacing"},   {effFlagsProgramChunks, "ProgramChunks"},
                 {effFlagsIsSynth, "IsSynth"},             {effFlagsNoSoundInStop, "NoSoundInStop"},
                 {effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
    std::string out;
    for (const auto& n : names)
        if (flags & n.bit) out += (out.empty() ? "" : " ") + std::string(n.name);
    return out;
}

}  // namespace

int infoCommand(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tolvane-host info PLUGIN\n");
        return 2;
    }
    if (isClapPath(argv[2])) return clapInfo(argv[2]);
    if (isVst3Path(argv[2])) return vst3Info(argv[2]);
#if TOLVANE_HOST_LV2
    if (isLv2Path(argv[2])) return lv2Info(argv[2]);
#endif
    LoadedPlugin plugin;
    std::string error;
    if (!plugin.load(argv[2], error)) {
        std::fprintf(stderr, "tolvane-host: %s\n", error.c_str());
        return 1;
    }
    const AEffect* e = plugin.effect();
    std::printf("effect name: %s\n", plugin.text(effGetEffectName).c_str());
    std::printf("vendor: %s\n", plugin.text(effGetVendorString).c_str());
    std::printf("product: %s\n", plugin.text(effGetProductString).c_str());
    std::printf("vendor version: %ld\n", static_cast<long>(plugin.dispatch(effGetVendorVersion)));
    std::printf("unique id: %s (%ld)\n", fourCharText(e->uniqueID).c_str(), static_cast<long>(e->uniqueID));
    std::printf("version: %ld\n", static_cast<long>(e->version));
    std::printf("vst version: %ld\n", static_cast<long>(plugin.dispatch(effGetVstVersion)));
    std::printf("category: %ld\n", static_cast<long>(plugin.dispatch(effGetPlugCategory)));
    std::printf("flags: %ld (%s)\n", static_cast<long>(e->flags), flagNames(e->flags).c_str());
    std::printf("programs: %ld\n", static_cast<long>(e->numPrograms));
    std::printf("parameters: %ld\n", static_cast<long>(e->numParams));
    std::printf("inputs: %ld\n", static_cast<long>(e->numInputs));
    std::printf("outputs: %ld\n", static_cast<long>(e->numOutputs));
    std::printf("initial delay: %ld\n", static_cast<long>(e->initialDelay));
    std::printf("tail size: %ld\n", static_cast<long>(plugin.dispatch(effGetTailSize)));
    for (int i = 0; i < e->numOutputs; ++i) {
        VstPinProperties pin;
        // Cleared first, so that fields the plug-in does not fill read as zero. The last label
        // byte is set to zero after the call, so that printing cannot run past the array.
        std::memset(&pin, 0, sizeof pin);
        const VstIntPtr ok = plugin.dispatch(effGetOutputProperties, i, 0, &pin);
        pin.label[sizeof pin.label - 1] = 0;
        // An answer of 0 means the pin is not described, so the label prints as empty and the
        // flags as 0 whatever the structure holds.
        std::printf("output %d: %s label \"%s\" flags %ld\n", i, ok ? "yes" : "no", ok ? pin.label : "",
                    static_cast<long>(ok ? pin.flags : 0));
    }
    ERect* rect = nullptr;
    // Both the answer and the pointer must be set before the rectangle is read. It belongs to the
    // plug-in and is not freed here.
    if (plugin.dispatch(effEditGetRect, 0, 0, &rect) && rect)
        std::printf("editor: %d x %d\n", rect->right - rect->left, rect->bottom - rect->top);
    else
        std::printf("editor: none\n");
    for (const char* what : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo", "sendVstEvents",
                             "sendVstMidiEvent", "offline", "bypass", "midiProgramNames", "receiveVstEvent"}) {
        // In VST 2, 1 means yes, -1 means no and 0 means the plug-in does not know, so the number
        // is printed as it comes.
        std::printf("canDo %s: %ld\n", what,
                    static_cast<long>(plugin.dispatch(effCanDo, 0, 0, const_cast<char*>(what))));
    }
    for (int i = 0; i < e->numParams; ++i) {
        std::printf("parameter %d: name \"%s\" label \"%s\" display \"%s\" value %.6f automatable %ld\n", i,
                    plugin.text(effGetParamName, i).c_str(), plugin.text(effGetParamLabel, i).c_str(),
                    plugin.text(effGetParamDisplay, i).c_str(), e->getParameter(const_cast<AEffect*>(e), i),
                    static_cast<long>(plugin.dispatch(effCanBeAutomated, i)));
    }
    // The names are read by index, so listing them needs no change of the current program.
    for (int i = 0; i < e->numPrograms; ++i)
        std::printf("program %d: %s\n", i, plugin.text(effGetProgramNameIndexed, i, -1).c_str());
    std::printf("current program: %ld\n", static_cast<long>(plugin.dispatch(effGetProgram)));
    plugin.unload();
    return 0;
}
