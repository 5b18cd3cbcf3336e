#include "instrument/Varuzi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libMTSClient.h>
#include <limits>

#include "platform/Exception.h"
#include "instrument/LowCutEqPass.h"

namespace {

// The MIDI-learn context of this engine: product name, "::", product name.
const std::string kMidiLearnKey = "Tolvane::Tolvane";

constexpr int32_t kVersionItemLimit = 30;
constexpr char kTuningItemName[] = "Tuning=";
constexpr int32_t kTuningItemLimit = static_cast<int32_t>(KeyboardTuning::kMaxStoredBytes + sizeof kTuningItemName);
constexpr int32_t kValueItemLimit = 254;
constexpr double kInvEMinusOne = 0.5819767068693265;  // 1 / (e - 1)
constexpr float kSustainThreshold = 0.5f;

// Reads program-text items: each ends with ";". An item longer than its limit
// is cut at the limit, and every later item then reads as empty, as at the
// end of the text.
class ItemReader {
public:
    explicit ItemReader(std::istream& in) : in_(in) {}

    /// The text ended inside an item (after some of its characters): it was
    /// cut short. A text that ends where an item would start is not.
    bool cut() const { return cut_; }

    std::string next(int32_t limit) {
        std::string item;
        if (failed_) return item;
        for (;;) {
            const int c = in_.get();
            if (c == std::char_traits<char>::eof()) {
                failed_ = true;
                cut_ = !item.empty();
                break;
            }
            if (c == ';') break;
            item.push_back(static_cast<char>(c));
            if (static_cast<int32_t>(item.size()) == limit) {
                if (in_.peek() == ';') in_.get();
                else failed_ = true;
                break;
            }
        }
        return item;
    }

private:
    std::istream& in_;
    bool failed_ = false;
    bool cut_ = false;
};

// A variable set to anything but "" or "0" (for comparisons of the signal
// paths from outside, e.g. through the host's bench).
bool setInEnvironment(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && !(v[0] == '0' && v[1] == '\0');
}

}  // namespace

Varuzi::Varuzi()
    : mixLeft_(new float[kBufferFrames]()),
      mixRight_(new float[kBufferFrames]()),
      mixSide_(new float[kBufferFrames]()),
      handoff_(kParameterCount) {
    for (PianoVoice& v : voices) v.setCommon(&common_);
    filter.setLoadingFlag(&applyingLoadedValue_);
    maxFrames = kBufferFrames;
    voiceAllocator.setMaxVoices(kVoiceCount);
    firstOwnParameter = 0;
    voiceAllocator.setPolyphony(static_cast<int32_t>(std::lrint(voiceCount)));
    parameters.clear();
    parameters.bind(param::kVoices, &voiceCount);
    parameters.bind(param::kGain, &gainDb);
    parameters.bind(param::kVeloDepth, &veloDepth);
    parameters.bind(param::kVeloCurve, &veloCurve);
    parameters.bind(param::kBendRange, &bendRange);
    parameters.bind(param::kPolyphony, &polyphony);
    parameters.bind(param::kMpe, &mpe);
    parameters.bind(param::kMpeBendRange, &mpeBendRange);
    lastOwnParameter = parameters.lastIndex();
    indexRecords();
    publishValues();
    // A fresh engine already plays with its defaults: polyphony and gain are
    // applied here, before any program reaches it.
    applyVoices(static_cast<int32_t>(std::lrint(voiceCount)));
    applyOwnParameter(param::kGain);
    if (setInEnvironment("TOLVANE_FORCE_SCALAR")) useSse = false;
    if (setInEnvironment("TOLVANE_NO_AVX")) lanes_.setUseAvx(false);
    // TOLVANE_LANES=sse or avx forces one encoding of the lanes.
    if (const char* e = std::getenv("TOLVANE_LANES")) {
        const std::string name(e);
        if (name == "sse") lanes_.setEncoding(VoiceLanes::Encoding::kSse);
        else if (name == "avx") lanes_.setEncoding(VoiceLanes::Encoding::kAvx);
    }
    for (PianoVoice& v : voices) {
        v.setUseSimd(useSse);
        v.setUseSimd2(useSse2);
    }
    setSampleRate(sampleRate);
    mts_ = MTS_RegisterClient();
}

Varuzi::~Varuzi() {
    if (mts_) MTS_DeregisterClient(mts_);
}

// --- host settings -----------------------------------------------------------

void Varuzi::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    sampleRate = rate;
    for (PianoVoice& v : voices) v.setSampleRate(rate);
    gainRamp_.setLength(LinearRamp::framesFor(kGainRampSeconds, rate));
    gainRamp_.setRideLength(LinearRamp::framesFor(LinearRamp::kRideSeconds, rate));
    tremolo.setSampleRate(rate);
    filter.setSampleRate(rate);
    equaliser.setSampleRate(rate);
    lowCut.setSampleRate(rate);
    modulationStep_ = 32;
    while (modulationStep_ < 4096 && modulationStep_ * 1.5 < kModulationStepSeconds * rate) modulationStep_ *= 2;
    glideCoefficient_ = static_cast<float>(-std::expm1(-modulationStep_ / (kGlideSeconds * rate)));
    updateTail();
}

void Varuzi::setBlockSize(int32_t frames) {
    blockSize = frames;
    for (PianoVoice& v : voices) v.setBlockSize(frames);
}

void Varuzi::setupModules() {
    if (modulesReady_) return;  // the indexes are fixed once registered
    for (PianoVoice& v : voices) {
        v.bindParameters();
        v.setUseSimd(useSse);
        v.setUseSimd2(useSse2);
        v.setTempoSource(tempoChanged, tempoBpm);
    }
    tremolo.bindParameters();
    filter.bindParameters();
    equaliser.bindParameters();
    tremolo.lfo().setTempoSource(tempoChanged, tempoBpm);
    filter.lfo().setTempoSource(tempoChanged, tempoBpm);
    modulesReady_ = true;
    indexRecords();
    publishValues();
    updateTail();
}

void Varuzi::setUseSse(bool flag) {
    useSse = flag;
    for (PianoVoice& v : voices) v.setUseSimd(flag);
    tremolo.setUseSse(flag);
    filter.setUseSse(flag);
    equaliser.setUseSse(flag);
    lowCut.setUseSse(flag);
}

void Varuzi::setUseSse2(bool flag) {
    useSse2 = flag;
    for (PianoVoice& v : voices) v.setUseSimd2(flag);
}

void Varuzi::setTempoSource(const bool* changed, const double* bpm) {
    PellinBase::setTempoSource(changed, bpm);
    if (!modulesReady_) return;
    for (PianoVoice& v : voices) v.setTempoSource(changed, bpm);
    tremolo.lfo().setTempoSource(changed, bpm);
    filter.lfo().setTempoSource(changed, bpm);
}

void Varuzi::setMidiLearnMap(MidiLearnMap*) {}

const std::string& Varuzi::getMidiLearnKey(int32_t) { return kMidiLearnKey; }

void Varuzi::getModuleArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    if (x) *x = 270;
    if (y) *y = 47;
    if (width) *width = 500;
    if (height) *height = 400;
}

int32_t Varuzi::getModuleClipboardSlot(int32_t) { return 0; }

// --- parameters --------------------------------------------------------------

ModuleParameters* Varuzi::ownerOf(int32_t index) {
    const ParameterInfo* row = param::find(index);
    if (!row || !modulesReady_) return nullptr;
    switch (row->owner) {
        case ParameterOwner::kVoice:
            return &voices[0];
        case ParameterOwner::kTremolo:
        case ParameterOwner::kTremoloLfo:
            return &tremolo;
        case ParameterOwner::kFilter:
        case ParameterOwner::kFilterLfo:
            return &filter;
        case ParameterOwner::kEqualiser:
            return &equaliser;
        case ParameterOwner::kEngine:
            break;
    }
    return nullptr;
}

const ModuleParameters* Varuzi::ownerOf(int32_t index) const {
    return const_cast<Varuzi*>(this)->ownerOf(index);
}

void Varuzi::indexRecords() {
    for (int32_t i = 0; i < param::kParameterCount; ++i) {
        ModuleParameters* owner = ownerOf(i);
        records_[i] = owner ? owner->findParameter(i) : parameters.find(i);
    }
}

Parameter* Varuzi::findParameter(int32_t index) {
    return index >= 0 && index < param::kParameterCount ? records_[index] : nullptr;
}

const Parameter* Varuzi::findParameter(int32_t index) const {
    return const_cast<Varuzi*>(this)->findParameter(index);
}


bool Varuzi::hasParameter(int32_t index) { return findParameter(index) != nullptr; }

// The module clipboard copies a run of indexes, the voices' first run in the
// table, and after it the voice parameters appended later, past other
// modules' rows (which stay out of it).
int32_t Varuzi::getModuleFirstParameter(int32_t) { return voices[0].parameters().firstIndex(); }

int32_t Varuzi::getModuleLastParameter(int32_t module) {
    int32_t last = getModuleFirstParameter(module);
    while (const ParameterInfo* next = param::find(last + 1)) {
        if (next->owner != ParameterOwner::kVoice) break;
        ++last;
    }
    return last;
}

bool Varuzi::isModuleAppendedParameter(int32_t module, int32_t index) {
    return index > getModuleLastParameter(module) && modulesReady_ && voices[0].ownsParameter(index);
}

// Any thread: a value is converted by its record (whose conversions read only
// fields fixed at registration) and handed over; queries answer the value
// handed over last. The audio thread applies it at the start of its next block.

void Varuzi::setParameter(int32_t index, float value) {
    if (const Parameter* p = findParameter(index)) handoff_.post(index, p->valueFor(value));
}

void Varuzi::setLoadedParameter(int32_t index, float value) {
    if (const Parameter* p = findParameter(index)) handoff_.post(index, p->valueFor(value), true);
}

void Varuzi::setParameterFromText(int32_t index, const std::string& text) {
    const Parameter* p = findParameter(index);
    if (!p) return;
    // A refused text leaves the value as it is.
    const float value = p->valueFromText(text, std::numeric_limits<float>::quiet_NaN());
    if (!std::isnan(value)) handoff_.post(index, value);
}

float Varuzi::getParameter(int32_t index) {
    const Parameter* p = findParameter(index);
    return p ? p->normalizedFor(handoff_.value(index)) : 0.0f;
}

// What hosts show: the short name (all differ within the 8 characters some
// hosts keep), the unit of every physical quantity, and a switch's or menu's
// value by its name. The records keep the texts of the program text and the
// editor.

std::string Varuzi::getParameterName(int32_t index) {
    const Parameter* p = findParameter(index);
    return p ? p->info()->shortName : std::string();
}

std::string Varuzi::getParameterLabel(int32_t index) {
    const Parameter* p = findParameter(index);
    return p ? p->info()->hostUnit : std::string();
}

std::string Varuzi::getParameterDisplay(int32_t index) {
    const Parameter* p = findParameter(index);
    return p ? p->hostTextFor(handoff_.value(index)) : std::string();
}

float Varuzi::getParameterValue(int32_t index) { return findParameter(index) ? handoff_.value(index) : 0.0f; }

void Varuzi::publishValues() {
    for (int32_t i = 0; i < param::kParameterCount; ++i)
        if (const Parameter* p = findParameter(i)) handoff_.publish(i, p->value());
}

void Varuzi::applyPendingParameters() {
    handoff_.drain([this](int32_t index, float value, bool loaded) { applyValue(index, value, loaded); });
    tuningHandoff_.drain([this](int32_t key, float cents, bool) { keyTuning_[key] = cents; });
}

void Varuzi::applyValue(int32_t index, float value, bool loaded) {
    // The filter reads this flag while a Cutoff is applied: a program's
    // cutoff is jumped to, any other is reached by gliding.
    applyingLoadedValue_ = loaded;
    if (Parameter* own = parameters.find(index)) {
        own->assign(value);
        applyOwnParameter(index);
    } else if (ModuleParameters* owner = ownerOf(index)) {
        if (owner == &voices[0]) {
            for (PianoVoice& v : voices) v.assignParameter(index, value);
        } else {
            owner->assignParameter(index, value);
        }
    }
    applyingLoadedValue_ = false;
    tailStale_ = true;
}

// Host automation, not a program: a new Cutoff glides.
void Varuzi::applyParameterChange(int32_t index, float normalized) {
    const Parameter* p = findParameter(index);
    if (!p || std::isnan(normalized)) return;
    const float value = p->valueFor(normalized);
    handoff_.settle(index, value);
    applyValue(index, value, false);
}

void Varuzi::applyOwnParameter(int32_t index) {
    switch (index) {
        case param::kVoices:
        case param::kPolyphony:
            applyVoices(static_cast<int32_t>(std::lrint(voiceCount)));
            break;
        case param::kBendRange:
        case param::kMpe:
        case param::kMpeBendRange:
            updateModulationTargets();
            break;
        case param::kGain:
            // The minimum is silence, not -40 dB.
            gainLinear = parameters.find(param::kGain)->getNormalized() <= 0.0f
                             ? 0.0f
                             : static_cast<float>(std::pow(10.0, static_cast<double>(gainDb) * 0.05));
            break;
        default:
            break;  // VeloDepth and VeloCurve are read at every note-on
    }
}

void Varuzi::applyVoices(int32_t count) {
    // Polyphony above Voices' range takes over from it.
    const int32_t pool = static_cast<int32_t>(std::lrint(polyphony));
    if (pool > kVoicesMaximum) count = pool;
    count = std::max<int32_t>(0, std::min<int32_t>(count, kVoiceCount));
    // Only a new polyphony acts (automation and MIDI learn repeat values).
    // Held and releasing notes below it sound on; the voices above it fade
    // out, and are silent and free when the polyphony rises again.
    if (count == activeVoices_) return;
    for (int32_t i = count; i < kVoiceCount; ++i) voices[i].fadeOut();
    voiceAllocator.changePolyphony(count);
    activeVoices_ = count;
}

// --- program text ------------------------------------------------------------

// The program text: the version, then every parameter in index order (the
// table's order), the own parameters as name=value, every module value (voice
// 0 for the voices) as its value alone, every item ended by ";". The writers
// and the readers walk the records in this one order.
template <class Visit>
void Varuzi::forEachProgramRecord(Visit&& visit) {
    for (int32_t i = 0; i < param::kParameterCount; ++i)
        if (Parameter* p = findParameter(i)) visit(*p, parameters.owns(i));
}

namespace {

void writeProgramItem(std::ostream& stream, const Parameter& p, bool own, float value) {
    if (own) stream << p.name() << '=';
    stream << Parameter::exactText(value) << ';';
}

}  // namespace

namespace {

void writeTuningItem(std::ostream& stream, const std::string& tuning) {
    if (param::currentProgramTextVersion().tuning) stream << kTuningItemName << tuning << ';';
}

}  // namespace

// The engine's own texts (of its current state) carry an empty tuning item:
// the tuning of a program is the instrument core's to keep (its slot), and
// these texts serve tools and tests.
void Varuzi::writeParameters(std::ostream& stream) {
    stream << versionText() << ';';
    forEachProgramRecord(
        [&](const Parameter& p, bool own) { writeProgramItem(stream, p, own, handoff_.value(p.index())); });
    writeTuningItem(stream, std::string());
}

void Varuzi::writeParameters(std::ostream& stream, const std::vector<float>& values) {
    writeParameters(stream, values, std::string());
}

void Varuzi::writeParameters(std::ostream& stream, const std::vector<float>& values, const std::string& tuning) {
    stream << versionText() << ';';
    forEachProgramRecord([&](const Parameter& p, bool own) {
        const size_t at = static_cast<size_t>(p.index());
        const float normalized = at < values.size() ? values[at] : p.defaultValue();
        writeProgramItem(stream, p, own, p.valueFor(normalized));
    });
    // A stored form never holds ";"; anything else would break the text.
    writeTuningItem(stream, tuning.find(';') == std::string::npos ? tuning : std::string());
}

template <class Apply>
bool Varuzi::readProgramText(std::istream& stream, Apply&& apply, std::string* tuning) {
    ItemReader reader(stream);
    // The version tells how many values the text holds, and whether the
    // tuning item follows them; any other text in its place is read as a
    // current one.
    const std::string version = reader.next(kVersionItemLimit);
    const int32_t held = param::parametersInProgramText(version);
    std::string ownText;
    forEachProgramRecord([&](Parameter& p, bool own) {
        // A parameter appended after the text was saved takes its default
        // and consumes nothing: the items after belong to whatever follows.
        if (p.index() >= held) {
            apply(p, Parameter::exactText(p.valueFor(p.defaultValue())));
            return;
        }
        const std::string item = reader.next(kValueItemLimit);
        if (!own) {
            apply(p, item);
            return;
        }
        // The name before "=" is not compared: items count by position. An
        // item without "=" keeps the previous own item's value text.
        const size_t eq = item.find('=');
        if (eq != std::string::npos) ownText = item.substr(eq + 1);
        apply(p, ownText);
    });
    std::string item;
    if (param::tuningInProgramText(version)) item = reader.next(kTuningItemLimit);
    if (tuning) {
        const size_t prefix = std::strlen(kTuningItemName);
        *tuning = item.compare(0, prefix, kTuningItemName) == 0 ? item.substr(prefix) : std::string();
    }
    return !reader.cut();
}

// The values read are handed over as setParameter hands them: they answer at
// once and every voice takes them at the next block.
void Varuzi::readParameters(std::istream& stream) {
    std::string stored, error;
    readProgramText(
        stream, [&](Parameter& p, const std::string& text) { setParameterFromText(p.index(), text); }, &stored);
    KeyboardTuning tuning;
    if (tuning.decode(stored, error)) setTuning(tuning);
}

bool Varuzi::readParameters(std::istream& stream, std::vector<float>& values) {
    std::string tuning;
    return readParameters(stream, values, tuning);
}

bool Varuzi::readParameters(std::istream& stream, std::vector<float>& values, std::string& tuning) {
    return readProgramText(
        stream,
        [&](Parameter& p, const std::string& text) {
            const size_t at = static_cast<size_t>(p.index());
            if (at >= values.size()) return;
            // A refused text keeps the stored value as it is.
            const float real = p.valueFromText(text, std::numeric_limits<float>::quiet_NaN());
            if (!std::isnan(real)) values[at] = p.normalizedGiving(real);
        },
        &tuning);
}

void Varuzi::setTuning(const KeyboardTuning& tuning) {
    for (int32_t key = 0; key < KeyboardTuning::kKeys; ++key) tuningHandoff_.post(key, tuning.offsetCents(key));
}

// --- rendering ---------------------------------------------------------------

void Varuzi::processReplacing(float** inputs, float** outputs, int32_t frames) {
    try {
        render(outputs, frames, true);
    } catch (vstexception::Exception& e) {
        e.addContext("varuzi::processReplacing");
        throw;
    }
}

void Varuzi::process(float** inputs, float** outputs, int32_t frames) {
    try {
        render(outputs, frames, false);
    } catch (vstexception::Exception& e) {
        e.addContext("Varuzi::processReplacing");
        throw;
    }
}

namespace {

// out[k] = in[k] * g. Four samples are read before any is written, so that the
// compiler can keep them in one vector register without proving that the
// host's buffer and the mix do not overlap.
void scaleInto(float* out, const float* in, float g, int32_t count) {
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const float a = in[k] * g, b = in[k + 1] * g, c = in[k + 2] * g, d = in[k + 3] * g;
        out[k] = a;
        out[k + 1] = b;
        out[k + 2] = c;
        out[k + 3] = d;
    }
    for (; k < count; ++k) out[k] = in[k] * g;
}

}  // namespace

void Varuzi::render(float** outputs, int32_t frames, bool replacing) {
    startBlock();
    if (transport) {
        tremolo.lfo().followTransport(*transport);
        filter.lfo().followTransport(*transport);
    }
    const int32_t count = std::max<int32_t>(0, std::min<int32_t>(frames, kMaxRenderFrames));
    const Output out{outputs ? outputs[0] : nullptr, outputs ? outputs[1] : nullptr, replacing};
    // Each event's frame becomes the frame it takes effect at: past the
    // block at its end, out of time order where the render already is.
    int32_t at = 0;
    for (EngineEvent& e : eventQueue) {
        at = std::max<int32_t>(at, std::min<int32_t>(e.frame, count));
        e.frame = at;
    }
    // The effect chain runs up to each event, so that a controller or a
    // value acts at its own frame, whatever the host's block size; the voices
    // run on to the next event that reaches them.
    voicesDone_ = 0;
    voiceStop_ = 0;
    int32_t cur = 0;
    for (size_t i = 0; i < eventQueue.size(); ++i) {
        const EngineEvent& e = eventQueue[i];
        if (e.frame > cur) renderSpan(out, cur, e.frame - cur, voicesUntil(i, count));
        dispatch(e);
        cur = e.frame;
    }
    if (count > cur) renderSpan(out, cur, count - cur, count);
    eventQueue.clear();  // keeps its storage: no allocation on the next block
    clock_ += count;
    recoverBrokenState();
    if (tailStale_) {
        tailStale_ = false;
        updateTail();
    }
}

int32_t Varuzi::voicesUntil(size_t from, int32_t count) {
    // The index only moves forward: one walk over the queue per block.
    if (voiceStop_ < from) voiceStop_ = from;
    while (voiceStop_ < eventQueue.size() && !reachesVoices(eventQueue[voiceStop_])) ++voiceStop_;
    return voiceStop_ < eventQueue.size() ? eventQueue[voiceStop_].frame : count;
}

bool Varuzi::reachesVoices(const EngineEvent& event) const {
    switch (event.kind) {
        case EngineEvent::kController:
            // The pedal, and in MPE a note's brightness; the rest move the
            // chain's modules.
            return event.number == 64 || (event.number == 74 && mpeOn());
        case EngineEvent::kParameter:
            switch (event.number) {
                case param::kVoices:
                case param::kPolyphony:
                case param::kBendRange:
                case param::kMpe:
                case param::kMpeBendRange:
                    return true;
                default:
                    return ownerOf(event.number) == &voices[0];
            }
        default:
            return true;
    }
}

void Varuzi::renderSpan(const Output& out, int32_t start, int32_t length, int32_t voicesUntil) {
    float* mixL = mixLeft_.get() + start;
    float* mixR = mixRight_.get() + start;
    float* mixS = mixSide_.get() + start;
    if (start >= voicesDone_) {
        // Up to the next event that reaches them, at least this span.
        const int32_t end = std::max(voicesUntil, start + length);
        std::fill(mixL, mixLeft_.get() + end, 0.0f);
        // The voices share their values: voice 0's Spread is every voice's.
        if (voices[0].spread != 0.0f) sideActive_ = true;
        if (sideActive_) std::fill(mixS, mixSide_.get() + end, 0.0f);
        voicedSegment_ = renderSegment(start, end - start);
        voicesDone_ = end;
    }
    const bool voiced = voicedSegment_;
    if (filter.isOn() && !filterWasOn_) filter.clearSignal();  // nothing of an earlier sound comes back
    filterWasOn_ = filter.isOn();

    if (!voiced && !chainRunning_) {
        // Silence: the chain rests, its oscillators run on; the mix is mono
        // again until a segment is voiced with Spread.
        sideActive_ = false;
        if (filter.isOn()) filter.lfo().advance(length);
        if (tremolo.isOn()) tremolo.lfo().advance(length);
        if (out.replacing) {
            if (out.left) std::fill(out.left + start, out.left + start + length, 0.0f);
            if (out.right) std::fill(out.right + start, out.right + start + length, 0.0f);
        }
        return;
    }
    if (!chainRunning_) {
        clearEffectChain();
        chainRunning_ = true;
    }

    float* const side = sideActive_ ? mixS : nullptr;
    processLowCutAndEq(lowCut, equaliser, mixL, side, length);
    if (filter.isOn()) filter.process(mixL, side, length);
    const bool stereo = tremolo.isOn() || side;
    if (tremolo.isOn()) {
        tremolo.process(mixL, side, mixL, mixR, length);
    } else if (side) {
        for (int32_t k = 0; k < length; ++k) {
            const float m = mixL[k], s = side[k];
            mixL[k] = m + s;
            mixR[k] = m - s;
        }
    }
    writeOutput(out, start, length, mixL, stereo ? mixR : mixL);

    // With no voice left, the chain rings out until its own state has
    // decayed below hearing, then rests cleared.
    if (!voiced) {
        const float level =
            std::max({lowCut.stateLevel(), equaliser.stateLevel(), filter.isOn() ? filter.stateLevel() : 0.0f});
        if (!(level >= kTailSilence)) {
            clearEffectChain();
            chainRunning_ = false;
            sideActive_ = false;
        }
    }
}

void Varuzi::startBlock() {
    applyPendingParameters();
    followHostTuning();
    // After the values: a filter reset puts its glide at the new cutoff.
    if (effectsResetRequested_.load(std::memory_order_relaxed) &&
        effectsResetRequested_.exchange(false, std::memory_order_acquire)) {
        resetEffects();
    }
}

void Varuzi::resume() { effectsResetRequested_.store(true, std::memory_order_release); }

void Varuzi::updateTail() {
    // The voices share their values: voice 0's release is every voice's. A
    // voice ends with its envelope at kFinishLevel; the chain's stages then
    // ring on, one after the other, from there until the render finds their
    // state below kTailSilence. A stage that rings longer than the release
    // may still hold the note's full level: its own ring-out from the note's
    // end can be the longer one.
    const double fromVoiceEnd = kTailSilence / VoiceEnvelope::kFinishLevel;
    const bool filterOn = filter.isOn();
    const double afterVoice = voices[0].tailFrames() + lowCut.ringFrames(fromVoiceEnd) +
                              equaliser.ringFrames(fromVoiceEnd) + (filterOn ? filter.ringFrames(fromVoiceEnd) : 0.0);
    const double fromFullLevel = lowCut.ringFrames(kTailSilence) + equaliser.ringFrames(kTailSilence) +
                                 (filterOn ? filter.ringFrames(kTailSilence) : 0.0);
    const double frames = std::max(afterVoice, fromFullLevel);
    const double limit = static_cast<double>(std::numeric_limits<int32_t>::max());
    tailFrames_.store(static_cast<int32_t>(std::min(std::ceil(frames), limit)), std::memory_order_relaxed);
}

void Varuzi::resetEffects() {
    lowCut.reset();
    equaliser.reset();
    filter.reset();
    tremolo.reset();
    gainRamp_.jump(gainLinear);
}

void Varuzi::recoverBrokenState() {
    for (int32_t i = 0; i < kVoiceCount; ++i) {
        PianoVoice& v = voices[i];
        if (v.finished() || v.stateIsSound()) continue;
        v.recover();
        voiceAllocator.voiceStopped(i);
    }
    if (!lowCut.stateIsSound()) lowCut.reset();
    if (!equaliser.stateIsSound()) equaliser.reset();
    if (!filter.stateIsSound()) filter.reset();
    if (!tremolo.stateIsSound()) tremolo.reset();
}

void Varuzi::clearEffectChain() {
    lowCut.reset();
    equaliser.reset();
    filter.clearSignal();
    tremolo.clearSignal();
    gainRamp_.jump(gainLinear);
}

void Varuzi::writeOutput(const Output& out, int32_t start, int32_t length, const float* srcL, const float* srcR) {
    gainRamp_.follow(gainLinear);
    float* left = out.left ? out.left + start : nullptr;
    float* right = out.right ? out.right + start : nullptr;
    // The part in which the gain still moves, sample by sample; one channel
    // after the other (the same values where a host passes one buffer for
    // both).
    const int32_t moving = gainRamp_.movingFrames(length);
    const float step = gainRamp_.step();
    float g = gainRamp_.value();
    for (int32_t k = 0; k < moving; ++k) {
        g += step;
        const float l = srcL[k] * g, r = srcR[k] * g;
        if (out.replacing) {
            if (left) left[k] = l;
            if (right) right[k] = r;
        } else {
            if (left) left[k] += l;
            if (right) right[k] += r;
        }
    }
    gainRamp_.advanced(g, moving);
    g = gainRamp_.value();
    const int32_t rest = length - moving;
    srcL += moving;
    srcR += moving;
    if (left) left += moving;
    if (right) right += moving;
    if (out.replacing) {
        if (left) scaleInto(left, srcL, g, rest);
        if (right) scaleInto(right, srcR, g, rest);
    } else {
        if (left)
            for (int32_t k = 0; k < rest; ++k) left[k] += srcL[k] * g;
        if (right)
            for (int32_t k = 0; k < rest; ++k) right[k] += srcR[k] * g;
    }
    gainRamp_.passed(length);
}

bool Varuzi::renderSegment(int32_t start, int32_t length) {
    if (length <= 0) return false;
    if (!gliding_) return renderVoices(start, length, nullptr);
    GlideSteps steps(*this, clock_ + start);
    if ((clock_ + start) % modulationStep_ == 0) stepGlides();
    return renderVoices(start, length, &steps);
}

int32_t Varuzi::GlideSteps::untilStep(int32_t at) {
    if (!engine_.gliding_) return std::numeric_limits<int32_t>::max();
    return engine_.modulationStep_ - static_cast<int32_t>((origin_ + at) % engine_.modulationStep_);
}

void Varuzi::GlideSteps::step(int32_t) { engine_.stepGlides(); }

bool Varuzi::renderVoices(int32_t start, int32_t length, GlideSteps* steps) {
    float* target = mixLeft_.get() + start;
    float* side = sideActive_ ? mixSide_.get() + start : nullptr;
    const int32_t n = std::min<int32_t>(activeVoices_, kVoiceCount);
    bool any = false;
    if (useSse && layout_ == VoiceLayout::kLanes) {
        PianoVoice* list[kVoiceCount];
        int32_t index[kVoiceCount];
        int32_t m = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (voices[i].finished()) continue;
            list[m] = &voices[i];
            index[m] = i;
            ++m;
        }
        if (m > 0) {
            any = true;
            lanes_.render(list, m, target, side, length, steps);
            for (int32_t p = 0; p < m; ++p)
                if (list[p]->finished()) voiceAllocator.voiceFinished(index[p]);
        }
    } else {
        for (int32_t at = 0; at < length;) {
            const int32_t piece = steps ? std::min(length - at, steps->untilStep(at)) : length - at;
            for (int32_t i = 0; i < n; ++i) {
                PianoVoice& v = voices[i];
                if (v.finished()) continue;
                any = true;
                v.render(target + at, side ? side + at : nullptr, piece);
                if (v.finished()) voiceAllocator.voiceFinished(i);
            }
            at += piece;
            if (at < length) steps->step(at);
        }
    }
    // The fades of stolen and cut-off voices, whatever the polyphony now.
    for (PianoVoice& v : voices) {
        if (!v.fading()) continue;
        any = true;
        v.renderFade(target, side, length);
    }
    return any;
}

float Varuzi::shapeVelocity(float w) const {
    switch (static_cast<int32_t>(std::lrint(veloCurve))) {
        case 1: return static_cast<float>((std::exp(static_cast<double>(w)) - 1.0) * kInvEMinusOne);
        case 2: return static_cast<float>(std::log2(static_cast<double>(w) + 1.0));
        default: return w;
    }
}

void Varuzi::dispatch(const EngineEvent& event) {
    switch (event.kind) {
        case EngineEvent::kNote: {
            // In MPE the same key may sound on two channels at once.
            const int32_t key = mpeOn() ? event.number + 128 * (event.channel & 15) : event.number;
            if (event.gate > 0.0f) {
                // A key the keyboard mapping leaves out does not sound.
                float tuned = event.number >= 0 && event.number < KeyboardTuning::kKeys ? keyTuning_[event.number]
                                                                                         : 0.0f;
                const auto key7 = static_cast<char>(event.number & 127);
                const signed char channel = hostTuningChannel(event.channel);
                if (mtsOnline_) {
                    if (MTS_ShouldFilterNote(mts_, key7, channel)) return;
                    tuned = static_cast<float>(100.0 * MTS_RetuningInSemitones(mts_, key7, channel));
                }
                // Nor does one a tuning gives no pitch (a master's entry of
                // 0 Hz or below, or none at all).
                if (!std::isfinite(tuned)) return;
                const int32_t v = voiceAllocator.noteOn(key);
                if (v < 0 || v >= kVoiceCount) return;
                EngineEvent start = event;
                start.value = (1.0f - veloDepth) + veloDepth * shapeVelocity(event.value);
                notePressure_[v] = noteTuning_[v] = noteBrightness_[v] = retune_[v] = 0.0f;
                mtsStart_[v] = tuned;
                voices[v].setChannel(event.channel);
                target_[v] = modulationTarget(v);
                voices[v].noteEvent(start, static_cast<double>(tuned), target_[v]);
                updateModulationTargets();
            } else {
                const int32_t v = voiceAllocator.noteOff(key);
                if (v >= 0 && v < kVoiceCount) voices[v].noteEvent(event);
            }
            break;
        }
        case EngineEvent::kController:
            applySustain(event);
            tremolo.handleEvent(event);
            filter.handleEvent(event);
            if (event.number == 74 && mpeOn()) {
                timbre_[event.channel & 15] = event.value;
                updateModulationTargets();
            }
            break;
        case EngineEvent::kPitchBend:
            wheel_[expressionChannel(event)] = std::max(-1.0f, std::min(1.0f, event.value));
            updateModulationTargets();
            break;
        case EngineEvent::kChannelPressure:
            channelPressure_[expressionChannel(event)] = std::max(0.0f, std::min(1.0f, event.value));
            updateModulationTargets();
            break;
        case EngineEvent::kPolyPressure:
        case EngineEvent::kNoteTuning:
        case EngineEvent::kNoteBrightness:
            applyNoteExpression(event);
            break;
        case EngineEvent::kParameter:
            applyParameterChange(event.number, event.value);
            break;
        case EngineEvent::kAllNotesOff: {
            voiceAllocator.releaseAll();
            const EngineEvent off{};
            for (int32_t i = 0; i < std::min<int32_t>(activeVoices_, kVoiceCount); ++i) voices[i].noteEvent(off);
            break;
        }
        default:
            break;
    }
}

void Varuzi::applySustain(const EngineEvent& event) {
    if (event.number != 64) return;
    sustain = event.value >= kSustainThreshold;
    for (PianoVoice& v : voices) v.setSustain(sustain);
    if (sustain) return;
    for (PianoVoice& v : voices)
        if (v.keyLevel() == 0.0f) v.releaseEnvelope();
}

// --- pitch and brightness modulation ------------------------------------------

int32_t Varuzi::expressionChannel(const EngineEvent& event) const { return mpeOn() ? (event.channel & 15) : 0; }

PianoVoice::Modulation Varuzi::modulationTarget(int32_t v) const {
    const int32_t ch = voices[v].channel() & 15;
    float bend = wheel_[0] * bendRange * 100.0f + noteTuning_[v] * 100.0f + retune_[v];
    float pressure = std::max(channelPressure_[0], notePressure_[v]);
    float brightness = noteBrightness_[v];
    // A member channel of the zone carries its one note's expression on top
    // of the master channel's.
    if (mpeOn() && ch != 0) {
        bend += wheel_[ch] * mpeBendRange * 100.0f;
        pressure = std::max(pressure, channelPressure_[ch]);
        brightness = std::max(brightness, timbre_[ch]);
    }
    PianoVoice::Modulation m;
    m.bendCents = std::isfinite(bend) ? bend : 0.0f;
    m.brightness = std::max(pressure, brightness);
    return m;
}

void Varuzi::updateModulationTargets() {
    float chainPressure = channelPressure_[0];
    // Voices above the polyphony are finished (applyVoices).
    for (int32_t v = 0; v < std::min<int32_t>(activeVoices_, kVoiceCount); ++v) {
        const PianoVoice& voice = voices[v];
        if (voice.finished()) continue;
        target_[v] = modulationTarget(v);
        if (target_[v] != voice.modulation()) gliding_ = true;
        chainPressure = std::max(chainPressure, notePressure_[v]);
        if (mpeOn()) chainPressure = std::max(chainPressure, channelPressure_[voice.channel() & 15]);
    }
    tremolo.setPressure(chainPressure);
    filter.setPressure(chainPressure);
}

void Varuzi::stepGlides() {
    // Cents and brightness close enough to their targets land on them, so
    // that a wheel back at its centre plays the note's own tuning exactly.
    constexpr float kLandCents = 0.01f, kLandBrightness = 1e-4f;
    const float c = glideCoefficient_;
    bool moving = false;
    // Voices bent alike (one wheel) share their ratio.
    float lastCents = 0.0f, lastRatio = 1.0f;
    // Voices above the polyphony are finished (applyVoices).
    for (int32_t v = 0; v < std::min<int32_t>(activeVoices_, kVoiceCount); ++v) {
        PianoVoice& voice = voices[v];
        if (voice.finished()) continue;
        const PianoVoice::Modulation& now = voice.modulation();
        const PianoVoice::Modulation& to = target_[v];
        if (now == to) continue;
        PianoVoice::Modulation next;
        next.bendCents = now.bendCents + (to.bendCents - now.bendCents) * c;
        next.brightness = now.brightness + (to.brightness - now.brightness) * c;
        if (std::fabs(to.bendCents - next.bendCents) < kLandCents) next.bendCents = to.bendCents;
        if (std::fabs(to.brightness - next.brightness) < kLandBrightness) next.brightness = to.brightness;
        if (next.bendCents != lastCents) {
            lastCents = next.bendCents;
            lastRatio = std::exp2(lastCents * (1.0f / 1200.0f));
        }
        voice.modulate(next, lastRatio);
        moving = moving || next != to;
    }
    gliding_ = moving;
}

void Varuzi::applyNoteExpression(const EngineEvent& event) {
    const bool anyChannel = event.channel < 0 || !mpeOn();
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        const PianoVoice& voice = voices[v];
        if (voice.finished() || (event.number >= 0 && voice.note() != event.number)) continue;
        if (!anyChannel && (voice.channel() & 15) != (event.channel & 15)) continue;
        const float x = std::isfinite(event.value) ? event.value : 0.0f;
        switch (event.kind) {
            case EngineEvent::kPolyPressure: notePressure_[v] = std::max(0.0f, std::min(1.0f, x)); break;
            case EngineEvent::kNoteTuning: noteTuning_[v] = std::max(-120.0f, std::min(120.0f, x)); break;
            default: noteBrightness_[v] = std::max(0.0f, std::min(1.0f, x)); break;
        }
    }
    updateModulationTargets();
}

std::string Varuzi::hostTuningName() {
    if (!mts_ || !MTS_HasMaster(mts_)) return std::string();
    const char* name = MTS_GetScaleName(mts_);
    // The source first: a menu entry keeps only the start of a long name.
    return name && *name ? "MTS-ESP: " + std::string(name) : "MTS-ESP";
}

signed char Varuzi::hostTuningChannel(int32_t channel) const {
    // In MPE a note's channel is its own, not a choice of tuning: the
    // source's one table tunes them all (as its client interface asks).
    return mpeOn() ? static_cast<signed char>(-1) : static_cast<signed char>(channel & 15);
}

void Varuzi::followHostTuning() {
    const bool online = mts_ && MTS_HasMaster(mts_);
    if (!online && !mtsOnline_) return;
    mtsOnline_ = online;
    bool moved = false;
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        const PianoVoice& voice = voices[v];
        if (voice.finished()) continue;
        // A source that went away leaves each note where it was.
        if (!online) continue;
        const double now =
            100.0 * MTS_RetuningInSemitones(mts_, static_cast<char>(voice.note() & 127), hostTuningChannel(voice.channel()));
        // An entry that gives no pitch leaves the note where it was.
        if (!std::isfinite(now)) continue;
        const float by = static_cast<float>(now) - mtsStart_[v];
        if (by != retune_[v]) {
            retune_[v] = by;
            moved = true;
        }
    }
    if (moved) updateModulationTargets();
}
