/*
 * Loads a VST3 module, runs its component, processor and edit controller through their life cycle,
 * renders songs with it and prints a description of it. load() collects the interfaces, activate()
 * sets up processing, and renderSong() then feeds blocks built from the same SongSchedule and
 * BlockOutput as the VST 2 path. unload() takes everything down in reverse and also serves as the
 * clean-up of a failed load. vst3Info() needs no activation, as it just asks the loaded objects
 * about themselves.
 */
#include "tools/host/Vst3Host.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/ParameterTable.h"
#include "platform/Directory.h"
#include "platform/Os.h"
#include "tools/host/HostOs.h"
#include "tools/host/Vst3Events.h"

using namespace vst3host;

namespace {

std::string lower(std::string text) {
    // The cast matters: std::tolower is undefined for the negative values a signed char can hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string narrow(const vst3::char16* text, size_t capacity) {
    std::string out;
    for (size_t i = 0; i < capacity && text[i]; ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

// Asks an object for an interface; on success the caller owns a reference and must release it.
bool queried(vst3::FUnknown* object, const vst3::Uid& iid, void** out) {
    *out = nullptr;
    // Needs both a good result code and a pointer. As *out was cleared first, a pointer left from
    // an earlier query can't pass for an answer.
    return object && object->queryInterface(iid.bytes, out) == vst3::kResultOk && *out;
}

// Plug-ins are handed the addresses of these two, so they have static storage and outlive a
// plug-in loaded within a function.
HostApplication hostApplication;
ComponentHandler componentHandler;

/// The library inside a bundle folder: Contents/<this system's folder>/<bundle name>.so|.vst3.
std::string libraryOf(const std::string& path) {
    // A plain file is taken as the library itself. For a folder, "fx/Synth.vst3/" gives
    // "fx/Synth.vst3/Contents/x86_64-linux/Synth.so" on Linux.
    if (!platform::isDirectory(path)) return path;
    std::string bundle = path;
    while (bundle.size() > 1 && (bundle.back() == '/' || bundle.back() == '\\')) bundle.pop_back();
    const size_t slash = bundle.find_last_of(platform::kWindows ? "\\/" : "/");
    std::string name = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
    // Cuts five characters whatever they are, so the folder name must end in the extension
    // isVst3Path looks for.
    name = name.substr(0, name.size() - 5);  // without ".vst3"
    const char sep = platform::kPathSeparator;
    // The Windows folder follows the pointer size of this host, since a process can load only
    // libraries of its own bitness.
    const char* arch = !platform::kWindows ? "x86_64-linux" : sizeof(void*) == 8 ? "x86_64-win" : "x86-win";
    return bundle + sep + "Contents" + sep + arch + sep + name + (platform::kWindows ? ".vst3" : ".so");
}

using FactoryProc = vst3::IPluginFactory*(TOLVANE_VST3_CALL*)();
using EntryProc = bool (*)(void*);
using PlainProc = bool (*)();

}  // namespace

// Judges the text alone, ignoring case and trailing separators, so "Synth.VST3/" passes whether or
// not it exists. The bare extension does not.
bool isVst3Path(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    return p.size() > 5 && lower(p.substr(p.size() - 5)) == ".vst3";
}

LoadedVst3::~LoadedVst3() { unload(); }

// Starts by unloading, so one object can load several plug-ins in turn. Later failures set the
// message and call unload(), which releases whatever had been obtained by then.
bool LoadedVst3::load(const std::string& path, std::string& error) {
    unload();
    const std::string libraryPath = libraryOf(path);
    library_ = hostos::openLibrary(libraryPath, error);
    if (!library_) return false;
    if (platform::kWindows) {
        // The Windows entry is optional and its answer is not used; ModuleEntry gets the library
        // handle and can refuse the load. Either must run before the factory is fetched.
        if (auto enter = reinterpret_cast<PlainProc>(hostos::findSymbol(library_, "InitDll"))) enter();
    } else if (auto enter = reinterpret_cast<EntryProc>(hostos::findSymbol(library_, "ModuleEntry"))) {
        if (!enter(library_)) {
            error = libraryPath + ": the module entry failed";
            unload();
            return false;
        }
    }
    auto getFactory = reinterpret_cast<FactoryProc>(hostos::findSymbol(library_, "GetPluginFactory"));
    factory_ = getFactory ? getFactory() : nullptr;
    if (!factory_) {
        error = libraryPath + " has no VST3 factory";
        unload();
        return false;
    }
    vst3::PClassInfo info{};
    bool found = false;
    // Stops at the first audio effect class, which leaves its description in info for
    // createInstance.
    for (int32_t i = 0; i < factory_->countClasses() && !found; ++i)
        found = factory_->getClassInfo(i, &info) == vst3::kResultOk &&
                std::strcmp(info.category, vst3::kAudioEffectClass) == 0;
    void* object = nullptr;
    if (!found || factory_->createInstance(info.cid, vst3::IComponent::iid.bytes, &object) != vst3::kResultOk ||
        !object) {
        error = libraryPath + ": no audio class could be made";
        unload();
        return false;
    }
    component_ = static_cast<vst3::IComponent*>(object);
    if (component_->initialize(&hostApplication) != vst3::kResultOk) {
        error = libraryPath + ": the component did not initialise";
        unload();
        return false;
    }
    // This query adds a reference of its own, so unload() releases processor_ apart from
    // component_.
    if (queried(component_, vst3::IAudioProcessor::iid, &object)) processor_ = static_cast<vst3::IAudioProcessor*>(object);
    if (queried(component_, vst3::IEditController::iid, &object)) {
        controller_ = static_cast<vst3::IEditController*>(object);
    } else {
        // A component that is not its own controller names the controller's class, and the factory
        // makes a second object. That object needs its own initialize and terminate, which
        // separateController_ records; a combined one is covered by the component's calls.
        char cid[16];
        if (component_->getControllerClassId(cid) == vst3::kResultOk &&
            factory_->createInstance(cid, vst3::IEditController::iid.bytes, &object) == vst3::kResultOk && object) {
            controller_ = static_cast<vst3::IEditController*>(object);
            separateController_ = true;
            controller_->initialize(&hostApplication);
        }
    }
    if (!processor_ || !controller_) {
        error = libraryPath + ": the class has no audio processor or no edit controller";
        unload();
        return false;
    }
    controller_->setComponentHandler(&componentHandler);
    return true;
}

// Works from any stage of loading, since each pointer is tested and then cleared, and a second
// call finds nothing to do. The interfaces go before the library because their code lives in it,
// and the module's exit function runs between the two.
void LoadedVst3::unload() {
    deactivate();
    if (controller_) {
        controller_->setComponentHandler(nullptr);
        if (separateController_) controller_->terminate();
        controller_->release();
        controller_ = nullptr;
    }
    if (processor_) {
        processor_->release();
        processor_ = nullptr;
    }
    if (component_) {
        component_->terminate();
        component_->release();
        component_ = nullptr;
    }
    if (factory_) {
        factory_->release();
        factory_ = nullptr;
    }
    if (library_) {
        if (platform::kWindows) {
            if (auto leave = reinterpret_cast<PlainProc>(hostos::findSymbol(library_, "ExitDll"))) leave();
        } else if (auto leave = reinterpret_cast<PlainProc>(hostos::findSymbol(library_, "ModuleExit"))) {
            leave();
        }
        hostos::closeLibrary(library_);
        library_ = nullptr;
    }
    separateController_ = false;
}

bool LoadedVst3::activate(int sampleRate, int maxFrames) {
    // When already active this answers true without applying the new rate or block size; call
    // deactivate() first to change them.
    if (!processor_ || active_) return active_;
    vst3::SpeakerArrangement stereo = vst3::kStereo;
    // The answer is ignored, so the plug-in may keep another layout; renderSong() reads the
    // channel count from the bus itself.
    processor_->setBusArrangements(nullptr, 0, &stereo, 1);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, maxFrames, static_cast<double>(sampleRate)};
    if (processor_->setupProcessing(setup) != vst3::kResultOk) return false;
    component_->activateBus(vst3::kAudio, vst3::kOutput, 0, 1);
    component_->activateBus(vst3::kEvent, vst3::kInput, 0, 1);
    // VST3 wants set-up and bus activation before setActive, and setProcessing after it. active_
    // is set last, so a refusal here leaves deactivate() with nothing to undo.
    if (component_->setActive(1) != vst3::kResultOk) return false;
    processor_->setProcessing(1);
    sampleRate_ = sampleRate;
    maxFrames_ = maxFrames;
    active_ = true;
    return true;
}

void LoadedVst3::deactivate() {
    if (!active_) return;
    processor_->setProcessing(0);
    component_->setActive(0);
    active_ = false;
}

// Needs a loaded plug-in, as processor_ is used untested.
bool LoadedVst3::process(vst3::ProcessData& data) { return processor_->process(data) == vst3::kResultOk; }

bool LoadedVst3::setParameter(vst3::ParamID id, double value) {
    if (!controller_) return false;
    // The controller and the processor keep separate values, so both must be told: this call
    // updates the controller, the block below the processor.
    controller_->setParamNormalized(id, value);
    // The processor takes it in a block of no frames, as hosts flush changes.
    ParameterChanges changes;
    changes.add(id, 0, value);
    vst3::ProcessData data{};
    data.processMode = vst3::kRealtime;
    data.symbolicSampleSize = vst3::kSample32;
    data.inputParameterChanges = &changes;
    return process(data);
}

// Answers 64 bits so that -1 stays distinct from each unsigned 32-bit id. Text that is a whole
// number is compared with ids, not positions, and is not tried as a title; other text is compared
// with both titles, ignoring case.
int64_t LoadedVst3::parameterId(const std::string& name) const {
    if (!controller_) return -1;
    const int32_t count = controller_->getParameterCount();
    long number = 0;
    if (parseInt(name, number)) {
        for (int32_t i = 0; i < count; ++i) {
            vst3::ParameterInfo info{};
            if (controller_->getParameterInfo(i, info) == vst3::kResultOk && info.id == static_cast<uint32_t>(number))
                return info.id;
        }
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        vst3::ParameterInfo info{};
        if (controller_->getParameterInfo(i, info) == vst3::kResultOk &&
            (lower(narrow(info.title, 128)) == lower(name) || lower(narrow(info.shortTitle, 128)) == lower(name)))
            return info.id;
    }
    // Last resort is the engine's own parameter table, whose id counts only if it is below the
    // controller's parameter count.
    const int32_t id = param::idForName(name);
    return id >= 0 && id < count ? id : -1;
}

bool LoadedVst3::saveState(std::vector<char>& bytes) const {
    if (!component_) return false;
    MemoryStream stream;
    if (component_->getState(&stream) != vst3::kResultOk) return false;
    // Copied only after the component succeeded, so a failure leaves the caller's bytes alone.
    bytes = stream.bytes;
    return true;
}

bool LoadedVst3::loadState(const std::vector<char>& bytes) const {
    if (!component_) return false;
    MemoryStream stream;
    stream.bytes = bytes;
    stream.piece = 1000;  // handed out in small pieces, as a host reading a file might
    if (component_->setState(&stream) != vst3::kResultOk) return false;
    // The component has read the first stream forward, so the controller gets a fresh one that
    // starts at the beginning. It comes second because it mirrors the component's state.
    MemoryStream again;
    again.bytes = bytes;
    controller_->setComponentState(&again);
    return true;
}

bool LoadedVst3::renderSong(const MidiFile& song, const RenderOptions& options, RenderResult& result,
                            std::string& error) {
    if (!processor_ || !active_) {
        error = "the VST3 plug-in is not active";
        return false;
    }
    vst3::BusInfo bus{};
    if (component_->getBusCount(vst3::kAudio, vst3::kOutput) < 1 ||
        component_->getBusInfo(vst3::kAudio, vst3::kOutput, 0, bus) != vst3::kResultOk) {
        error = "the VST3 plug-in has no audio output";
        return false;
    }
    // May be null, in which case controller messages are passed over. The reference is released
    // after the loop, which is why a processing error breaks out instead of returning.
    vst3::IMidiMapping* mapping = query<vst3::IMidiMapping>();
    const int rate = options.sampleRate;
    const int block = options.blockSize;
    const int outputs = bus.channelCount;
    SongSchedule schedule(song, rate, options.tailSeconds);
    const int64_t total = schedule.totalFrames();
    BlockOutput output(outputs, options, total, result);

    std::vector<SongSchedule::Event> blockEvents;
    EventList events;
    events.events.reserve(4096);
    ParameterChanges changes;
    ParameterChanges outChanges;
    vst3::AudioBusBuffers out{};
    out.numChannels = outputs;
    vst3::ProcessContext context{};
    vst3::ProcessData data{};
    data.processMode = vst3::kRealtime;
    data.symbolicSampleSize = vst3::kSample32;
    data.numOutputs = 1;
    data.outputs = &out;
    data.inputEvents = &events;
    data.inputParameterChanges = &changes;
    data.outputParameterChanges = &outChanges;
    data.processContext = &context;
    bool ok = true;
    for (int64_t pos = 0; pos < total && ok; pos += block) {
        const int n = static_cast<int>(std::min<int64_t>(block, total - pos));
        events.events.clear();
        changes.clear();
        outChanges.clear();
        schedule.eventsOfBlock(pos, n, blockEvents);
        for (const SongSchedule::Event& scheduled : blockEvents) {
            const uint8_t* m = scheduled.event->data;
            const int type = m[0] & 0xF0;
            const auto channel = static_cast<int16_t>(m[0] & 0x0F);
            // MIDI allows a note on with velocity 0 to mean note off, so it goes to the next
            // branch with release velocity 0. Velocities scale to 0..1: 127 gives 1.0.
            if (type == 0x90 && m[2] > 0) {
                events.events.push_back(vst3host::noteOnEvent(scheduled.offset, channel, m[1], m[2] / 127.0f));
            } else if (type == 0x80 || type == 0x90) {
                events.events.push_back(
                    vst3host::noteOffEvent(scheduled.offset, channel, m[1], type == 0x80 ? m[2] / 127.0f : 0.0f));
            } else if (type == 0xB0 && mapping) {
                // Controllers reach a VST3 plug-in only through its MIDI mapping.
                vst3::ParamID id = 0;
                if (mapping->getMidiControllerAssignment(0, channel, m[1], id) ==
                    vst3::kResultTrue)
                    changes.add(id, scheduled.offset, m[2] / 127.0);
            }
        }
        // Counts the scheduled messages, including those that led to no VST3 event or parameter
        // change.
        result.eventsSent += static_cast<long>(blockEvents.size());
        // One point per block at offset 0: a ramp from 0 to 1 over 1000 frames sends 0.512 for the
        // block at frame 512.
        for (const ParameterRamp& ramp : options.ramps)
            changes.add(static_cast<vst3::ParamID>(ramp.id), 0, ramp.at(pos, total));
        // The tempo and position of the block, as VST 2's time info gives them.
        const double seconds = static_cast<double>(pos) / rate;
        context.state = vst3::ProcessContext::kPlaying | vst3::ProcessContext::kTempoValid |
                        vst3::ProcessContext::kProjectTimeMusicValid | vst3::ProcessContext::kTimeSigValid;
        context.sampleRate = rate;
        context.projectTimeSamples = pos;
        context.tempo = song.bpmAt(seconds);
        context.projectTimeMusic = song.quartersAt(seconds);
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        data.numSamples = n;
        out.channelBuffers32 = output.clear(n);
        // A failed block is neither kept nor counted, so the result ends with the last good one.
        if (!process(data)) {
            error = "the VST3 plug-in answered a processing error";
            ok = false;
            break;
        }
        output.keep(n);
        result.frames += n;
        ++result.blocks;
    }
    if (mapping) mapping->release();
    return ok;
}

// --- info -------------------------------------------------------------------------------------------------

int vst3Info(const std::string& path) {
    // The variable shares its name with the namespace, yet vst3:: below still means the namespace,
    // because a name before :: is looked up among namespaces and types only.
    LoadedVst3 vst3;
    std::string error;
    if (!vst3.load(path, error)) {
        std::fprintf(stderr, "tolvane-host: %s\n", error.c_str());
        return 1;
    }
    vst3::IPluginFactory* factory = vst3.factory();
    vst3::PFactoryInfo factoryInfo{};
    factory->getFactoryInfo(&factoryInfo);
    std::printf("format: VST3\n");
    std::printf("vendor: %s\n", factoryInfo.vendor);
    void* object = nullptr;
    for (int32_t i = 0; i < factory->countClasses(); ++i) {
        vst3::PClassInfo info{};
        if (factory->getClassInfo(i, &info) != vst3::kResultOk) continue;
        std::string cid;
        for (char b : info.cid) {
            char hex[3];
            // Without the cast a negative char would widen to eight digits, and the buffer, made
            // for two digits and the zero, would keep just "FF".
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(b));
            cid += hex;
        }
        std::printf("class %d: \"%s\" category \"%s\" cid %s\n", i, info.name, info.category, cid.c_str());
    }
    if (queried(factory, vst3::IPluginFactory2::iid, &object)) {
        auto* factory2 = static_cast<vst3::IPluginFactory2*>(object);
        vst3::PClassInfo2 info{};
        if (factory2->getClassInfo2(0, &info) == vst3::kResultOk) {
            std::printf("effect name: %s\n", info.name);
            std::printf("subcategories: %s\n", info.subCategories);
            std::printf("version: %s\n", info.version);
        }
        factory2->release();
    }
    vst3::IComponent* c = vst3.component();
    for (vst3::MediaType type : {vst3::kAudio, vst3::kEvent})
        for (vst3::BusDirection direction : {vst3::kInput, vst3::kOutput})
            for (int32_t b = 0; b < c->getBusCount(type, direction); ++b) {
                vst3::BusInfo bus{};
                if (c->getBusInfo(type, direction, b, bus) == vst3::kResultOk)
                    std::printf("%s %s bus %d: \"%s\" channels %d\n", type == vst3::kAudio ? "audio" : "event",
                                direction == vst3::kInput ? "input" : "output", b, narrow(bus.name, 128).c_str(),
                                bus.channelCount);
            }
    std::printf("latency: %u\n", vst3.processor()->getLatencySamples());
    std::printf("tail: %u\n", vst3.processor()->getTailSamples());
    std::printf("32-bit processing: %s\n", vst3.processor()->canProcessSampleSize(vst3::kSample32) == vst3::kResultTrue ? "yes" : "no");
    // Tests for optional interfaces on the component. A successful query brings a reference, which
    // is released at once as only its existence matters.
    for (const char* name : {"IMidiMapping", "IUnitInfo", "IProcessContextRequirements"}) {
        const vst3::Uid& iid = std::strcmp(name, "IMidiMapping") == 0 ? vst3::IMidiMapping::iid
                               : std::strcmp(name, "IUnitInfo") == 0  ? vst3::IUnitInfo::iid
                                                                      : vst3::IProcessContextRequirements::iid;
        const bool has = queried(c, iid, &object);
        if (has) static_cast<vst3::FUnknown*>(object)->release();
        std::printf("interface %s: %s\n", name, has ? "yes" : "no");
    }
    if (vst3::IUnitInfo* units = vst3.query<vst3::IUnitInfo>()) {
        for (int32_t l = 0; l < units->getProgramListCount(); ++l) {
            vst3::ProgramListInfo list{};
            if (units->getProgramListInfo(l, list) != vst3::kResultOk) continue;
            vst3::String128 first{};
            // Prints the first program's name as a sample of the list; the text starts out zeroed,
            // so it is empty if the call leaves it alone.
            units->getProgramName(list.id, 0, first);
            std::printf("program list %d: \"%s\" programs %d, first \"%s\"\n", list.id, narrow(list.name, 128).c_str(),
                        list.programCount, narrow(first, 128).c_str());
        }
        units->release();
    }
    vst3::IEditController* e = vst3.controller();
    const int32_t count = e->getParameterCount();
    std::printf("parameters: %d\n", count);
    for (int32_t i = 0; i < count; ++i) {
        vst3::ParameterInfo info{};
        if (e->getParameterInfo(i, info) != vst3::kResultOk) continue;
        // Hidden parameters still count in the total printed above, so fewer lines than that may
        // follow.
        if (info.flags & vst3::ParameterInfo::kIsHidden) continue;
        vst3::String128 text{};
        const double value = e->getParamNormalized(info.id);
        e->getParamStringByValue(info.id, value, text);
        std::printf("parameter %u: title \"%s\" units \"%s\" steps %d default %g value %g display \"%s\"%s%s\n",
                    info.id, narrow(info.title, 128).c_str(), narrow(info.units, 128).c_str(), info.stepCount,
                    info.defaultNormalizedValue, value, narrow(text, 128).c_str(),
                    (info.flags & vst3::ParameterInfo::kCanAutomate) ? " automatable" : "",
                    (info.flags & vst3::ParameterInfo::kIsProgramChange) ? " program-change" : "");
    }
    std::vector<char> state;
    if (vst3.saveState(state)) std::printf("state: %zu bytes\n", state.size());
    // Factory, component and controller pointers end here; factory2 and units were references of
    // this function and had to be released earlier, while the library was still loaded.
    vst3.unload();
    return 0;
}
