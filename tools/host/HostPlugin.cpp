/*
 * Loads a VST 2 library, creates one effect from its entry point and forwards dispatcher calls to
 * it, while hostCallback answers the calls the plug-in makes back. The callback works on the
 * single shared HostState: it reads the time, sample rate and block size from it and records there
 * what the plug-in asks for. A load has to succeed before the queries mean anything, since without
 * an effect dispatch answers 0 and parameterIndex answers -1.
 */
#include "tools/host/HostPlugin.h"

#include <cctype>
#include <cstring>

#include "engine/ParameterTable.h"
#include "tools/host/HostOs.h"
#include "tools/host/RenderCore.h"

namespace {
using EntryProc = AEffect*(VSTCALLBACK*)(audioMasterCallback);
}  // namespace

HostState& hostState() {
    static HostState state;
    return state;
}

// Can run from inside the entry point, before load has stored effect_, so it uses nothing but the
// shared HostState.
VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float) {
    HostState& s = hostState();
    switch (opcode) {
        case audioMasterAutomate:
            ++s.automateCalls;
            return 0;
        case audioMasterVersion:
            ++s.versionCalls;
            return s.versionAnswer;
        case audioMasterIdle:
            return 0;
        case audioMasterWantMidi:
            s.pluginWantsMidi = true;
            return 1;
        case audioMasterGetTime:
            // The plug-in gets a pointer to the shared record, not a copy, so it sees later
            // changes to it.
            return reinterpret_cast<VstIntPtr>(&s.time);
        case audioMasterNeedIdle:
            s.pluginWantsIdle = true;
            return 1;
        case audioMasterGetSampleRate:
            return static_cast<VstIntPtr>(s.sampleRate);
        case audioMasterGetBlockSize:
            return s.blockSize;
        case audioMasterGetCurrentProcessLevel:
            return s.processLevel;
        case audioMasterGetVendorString:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "Kessvik");
            return 1;
        case audioMasterGetProductString:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "tolvane-host");
            return 1;
        case audioMasterGetVendorVersion:
            return 1;
        case audioMasterUpdateDisplay:
            return 1;
        case audioMasterCanDo: {
            if (!ptr) return 0;
            const char* what = static_cast<const char*>(ptr);
            for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "supplyIdle"})
                if (std::strcmp(what, yes) == 0) return 1;
            // A capability in the list answers 1, another one -1 for a clear no, and a null string
            // 0 for unknown.
            return -1;
        }
        case audioMasterGetLanguage:
            return 1;
        default:
            (void)index;
            (void)value;
            return 0;
    }
}

LoadedPlugin::~LoadedPlugin() { unload(); }

bool LoadedPlugin::load(const std::string& path, std::string& error) {
    unload();
    library_ = hostos::openLibrary(path, error);
    if (!library_) return false;
    EntryProc entry = reinterpret_cast<EntryProc>(hostos::findSymbol(library_, "VSTPluginMain"));
    // Older VST 2 plug-ins export the entry as main.
    if (!entry) entry = reinterpret_cast<EntryProc>(hostos::findSymbol(library_, "main"));
    if (!entry) {
        error = path + " has no VST 2 entry point (VSTPluginMain or main)";
        unload();
        return false;
    }
    effect_ = entry(&hostCallback);
    if (!effect_) {
        error = path + ": the entry point returned no instance";
        unload();
        return false;
    }
    if (effect_->magic != kEffectMagic) {
        error = path + ": the returned record is not a VST 2 effect";
        // Cleared before unload so that effClose is not sent through a record that failed the
        // magic test.
        effect_ = nullptr;
        unload();
        return false;
    }
    dispatch(effOpen);
    return true;
}

void LoadedPlugin::unload() {
    if (effect_) {
        // effClose must be sent while the library is still loaded, as the dispatcher's code lives
        // in it.
        dispatch(effClose);
        effect_ = nullptr;
    }
    if (library_) {
        hostos::closeLibrary(library_);
        library_ = nullptr;
    }
}

VstIntPtr LoadedPlugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const {
    if (!effect_) return 0;
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string LoadedPlugin::text(VstInt32 opcode, VstInt32 index, VstIntPtr value) const {
    char buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    dispatch(opcode, index, value, buffer);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

namespace {

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

int32_t LoadedPlugin::parameterIndex(const std::string& name) const {
    if (!effect_ || name.empty()) return -1;
    const int32_t count = effect_->numParams;
    long number = 0;
    // A number is final: with 10 parameters, "3" gives 3 and "12" gives -1, without being tried as
    // a name.
    if (parseInt(name, number)) return number >= 0 && number < count ? static_cast<int32_t>(number) : -1;
    for (int32_t i = 0; i < count; ++i)
        if (sameNameIgnoringCase(text(effGetParamName, i), name)) return i;
    // Tolvane's keys and long names, where the plug-in lists that parameter
    // under the table's short name (so it is this instrument's table).
    const int32_t id = param::idForName(name);
    // The table's id serves as the plug-in's index, so it has to lie inside the plug-in's own
    // count before the name is asked for.
    if (id < 0 || id >= count) return -1;
    return text(effGetParamName, id) == param::find(id)->shortName ? id : -1;
}

std::string fourCharText(VstInt32 code) {
    std::string s(4, '.');
    for (int i = 0; i < 4; ++i) {
        // Takes the bytes from the highest down, with shifts of 24, 16, 8 and 0: 0x41420143 gives
        // "AB.C", as byte 1 is not printable.
        const char c = static_cast<char>((static_cast<uint32_t>(code) >> (24 - 8 * i)) & 0xFF);
        if (c >= 32 && c < 127) s[static_cast<size_t>(i)] = c;
    }
    return s;
}
