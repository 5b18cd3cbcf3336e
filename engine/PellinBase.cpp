/*
 * Supplies the fallback behaviour an engine inherits: queries answer with neutral values, many
 * operations do nothing, and the setters store what they are given in public fields. Several
 * defaults call other virtual methods, so an engine that overrides the simple form also changes
 * the richer ones built on it. The one working path is event intake, which bounds each event's
 * frame and appends it to a queue that nothing here empties; the rendering engine has to consume
 * it.
 */
#include "engine/PellinBase.h"

#include "engine/CpuFeatures.h"
#include "platform/Exception.h"

namespace {
// Room for a dense burst of MIDI in one block before the queue would grow.
constexpr size_t kEventQueueReserve = 4096;
// getMidiLearnKey returns a reference, so the empty answer needs an object that outlives the call.
const std::string kEmpty;
}  // namespace

// The probed CPU flags are only starting values; setUseSse and setUseSse2 can replace them later.
PellinBase::PellinBase() {
    const CpuFeatures cpu = probeCpu();
    useSse = cpu.sse;
    useSse2 = cpu.sse2;
    eventQueue.reserve(kEventQueueReserve);
}

PellinBase::~PellinBase() = default;

void PellinBase::setSampleRate(double rate) { sampleRate = rate; }
void PellinBase::setBlockSize(int32_t frames) { blockSize = frames; }
void PellinBase::setPluginFolder(const std::string& folder) { pluginFolder = folder; }
void PellinBase::setupModules() {}
void PellinBase::setUniqueId(int32_t id) { uniqueId = id; }
bool PellinBase::hasParameter(int32_t) { return false; }
int32_t PellinBase::getModuleFirstParameter(int32_t) { return 0; }
int32_t PellinBase::getModuleLastParameter(int32_t) { return 0; }
bool PellinBase::isModuleAppendedParameter(int32_t, int32_t) { return false; }
void PellinBase::setParameterFromText(int32_t, const std::string&) {}
void PellinBase::setParameter(int32_t, float) {}
float PellinBase::getParameter(int32_t) { return 0.0f; }
std::string PellinBase::getParameterName(int32_t) { return std::string(); }
std::string PellinBase::getParameterLabel(int32_t) { return std::string(); }
std::string PellinBase::getParameterDisplay(int32_t) { return std::string(); }
float PellinBase::getParameterValue(int32_t) { return 0.0f; }
GuiDescription* PellinBase::getGuiDescription(int32_t) { return &guiDescription; }
void PellinBase::readParameters(std::istream&) {}
void PellinBase::writeParameters(std::ostream&) {}
// The length of values decides how many parameters are fetched, from index 0 up. The text goes
// through the engine first, so its own state changes too.
bool PellinBase::readParameters(std::istream& stream, std::vector<float>& values) {
    readParameters(stream);
    for (size_t i = 0; i < values.size(); ++i) values[i] = getParameter(static_cast<int32_t>(i));
    return true;
}
void PellinBase::writeParameters(std::ostream&, const std::vector<float>&) {}
// Clearing first keeps a tuning left in the caller's string from passing as one read from this
// text.
bool PellinBase::readParameters(std::istream& stream, std::vector<float>& values, std::string& tuning) {
    tuning.clear();
    return readParameters(stream, values);
}
void PellinBase::writeParameters(std::ostream& stream, const std::vector<float>& values, const std::string&) {
    writeParameters(stream, values);
}
void PellinBase::setTuning(const KeyboardTuning&) {}
std::string PellinBase::hostTuningName() { return std::string(); }
void PellinBase::setUseSse(bool flag) { useSse = flag; }
void PellinBase::setUseSse2(bool flag) { useSse2 = flag; }
// Only the addresses are kept, so both variables must outlive their use by the engine.
void PellinBase::setTempoSource(const bool* changed, const double* bpm) {
    tempoChanged = changed;
    tempoBpm = bpm;
}
void PellinBase::setTransportSource(const HostTransport* source) { transport = source; }
void PellinBase::setMidiLearnMap(MidiLearnMap*) {}
const std::string& PellinBase::getMidiLearnKey(int32_t) { return kEmpty; }
void PellinBase::setLoadedParameter(int32_t index, float value) { setParameter(index, value); }
void PellinBase::getModuleArea(int32_t*, int32_t*, int32_t*, int32_t*) {}
int32_t PellinBase::getModuleClipboardSlot(int32_t) { return 1; }
const Parameter* PellinBase::getParameterRecord(int32_t) { return nullptr; }
void PellinBase::process(float**, float**, int32_t) {}
void PellinBase::processReplacing(float**, float**, int32_t) {}

void PellinBase::resume() {}
int32_t PellinBase::getTailFrames() { return -1; }

void PellinBase::processEvents(EngineEventList& events, int32_t) {
    try {
        for (EngineEvent& e : events) {
            // Offsets stay inside 0 .. maxFrames - 1: a negative one would make the
            // render walk backwards from the block start.
            if (e.frame >= maxFrames) e.frame = maxFrames - 1;
            // Testing the lower bound last matters when maxFrames is 0: frame 0 first becomes -1,
            // then returns to 0. With 4096, frame 5000 ends at 4095.
            if (e.frame < 0) e.frame = 0;
            eventQueue.push_back(e);
        }
    } catch (vstexception::Exception& e) {
        // Events queued before the failure stay in the queue.
        e.addContext("PellinBase::processEvents");
        throw vstexception::Exception(e);
    }
}
