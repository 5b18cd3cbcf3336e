// The effect chain as a host hears it: every parameter changes the sound where
// it is meant to act, the tremolo makes the two outputs differ only when on,
// and a host tempo change reaches a synchronised oscillator.
//
// Everything goes through the plug-in's AEffect record: dispatcher opcodes,
// setParameter, MIDI events and processReplacing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tolvane/TolvanePlugin.h"
#include "vst/AEffect.h"

namespace {

constexpr double kFs = 44100.0;
constexpr int32_t kBlock = 512;

// The host: a version, and a time record whose tempo the tests move.
VstTimeInfo hostTime{};

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(&hostTime);
    return 0;
}

void setHostTempo(double bpm) {
    hostTime.sampleRate = kFs;
    hostTime.tempo = bpm;
    hostTime.flags = kVstTempoValid | kVstTransportPlaying;
}

// The normalised defaults of the parameters, in index order.
const float kDefaults[] = {
    1.0f, 0.6f, 0.4f, 1.0f,                                                  // engine
    0.5f, 0.5f, 0.8f, 0.125f, 0.5f, 0.1f, 1.0f, 0.3f, 0.0f, 0.2f, 0.3f, 0.4f, 1.0f,  // voice
    0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f,                          // tremolo and its oscillator
    0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f,              // filter and its oscillator
    0.5f, 1.0f,                                                              // equaliser
    0.0f, 0.0f, 0.0f, 0.09090909f, 0.0f, 0.0f,                               // key decay, darkening, velocity, spread
    2.0f / 24.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f,                  // playing: bend, pool, pressure, MPE
};
static_assert(sizeof kDefaults / sizeof kDefaults[0] == static_cast<size_t>(param::kParameterCount),
              "one default per parameter");

struct Stereo {
    std::vector<float> left, right;
};

// One plug-in instance, opened the way a host opens an instrument.
class Instance {
public:
    Instance() {
        setHostTempo(120.0);
        plugin_ = new TolvanePlugin(hostCallback);
        effect_ = plugin_->getAeffect();
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, nullptr, float(kFs));
        dispatch(effSetBlockSize, 0, kBlock);
        dispatch(effMainsChanged, 0, 1);
        for (int i = 0; i < param::kParameterCount; ++i) set(i, kDefaults[i]);
    }
    ~Instance() { dispatch(effClose); }  // the plug-in deletes itself
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* effect() { return effect_; }
    bool enabled() const { return plugin_->isEnabled(); }
    void set(int index, float value) { effect_->setParameter(effect_, index, value); }
    float get(int index) { return effect_->getParameter(effect_, index); }

    void midi(unsigned char status, unsigned char data1, unsigned char data2, int32_t frame = 0) {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = frame;
        e.midiData[0] = char(status);
        e.midiData[1] = char(data1);
        e.midiData[2] = char(data2);
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&e);
        dispatch(effProcessEvents, 0, 0, &list);
    }
    void noteOn(int note, int velocity = 100) { midi(0x90, (unsigned char)note, (unsigned char)velocity); }
    void noteOff(int note) { midi(0x80, (unsigned char)note, 0); }
    void modWheel(int value) { midi(0xB0, 1, (unsigned char)value); }
    void pitchBend(int value14, int channel = 0) {
        midi((unsigned char)(0xE0 | channel), (unsigned char)(value14 & 127), (unsigned char)(value14 >> 7));
    }
    void pressure(int value, int channel = 0) { midi((unsigned char)(0xD0 | channel), (unsigned char)value, 0); }

    /// Renders `frames` more samples, appended to `out`.
    void render(Stereo& out, int64_t frames) {
        std::vector<float> l(kBlock), r(kBlock);
        for (int64_t done = 0; done < frames; done += kBlock) {
            const int32_t n = int32_t(std::min<int64_t>(kBlock, frames - done));
            float* outputs[2] = {l.data(), r.data()};
            effect_->processReplacing(effect_, nullptr, outputs, n);
            out.left.insert(out.left.end(), l.begin(), l.begin() + n);
            out.right.insert(out.right.end(), r.begin(), r.begin() + n);
        }
    }

private:
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    TolvanePlugin* plugin_;
    AEffect* effect_;
};

double rms(const std::vector<float>& v) {
    double s = 0.0;
    for (float x : v) s += double(x) * x;
    return v.empty() ? 0.0 : std::sqrt(s / double(v.size()));
}

double rmsDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double s = 0.0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) s += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return n ? std::sqrt(s / double(n)) : 0.0;
}

// A setting in which one parameter is meant to act, and two values of it.
struct Case {
    int index;
    float a, b;
    std::vector<std::pair<int, float>> setting;
    bool wheel;  // mod wheel at full travel before the note
    bool chord;  // two notes instead of one
    // Before the note: 1 the pitch wheel half way up, 2 full channel
    // pressure, 3 the note on MPE channel 2 with that channel's wheel half
    // way up.
    int expression = 0;
};

// Renders a note (held for 0.25 s, then released) in a fresh instance with
// the setting and `value` at the parameter; left and right one after the other.
std::vector<float> renderCase(const Case& c, float value) {
    Instance inst;
    for (const auto& s : c.setting) inst.set(s.first, s.second);
    inst.set(c.index, value);
    if (c.wheel) inst.modWheel(127);
    if (c.expression == 1) inst.pitchBend(8192 + 4096);
    if (c.expression == 2) inst.pressure(127);
    if (c.expression == 3) {
        inst.pitchBend(8192 + 4096, 1);
        inst.midi(0x91, 60, 64);
    } else {
        inst.noteOn(60, 64);
    }
    if (c.chord) inst.noteOn(67, 64);
    Stereo out;
    inst.render(out, int64_t(0.25 * kFs));
    if (c.expression == 3) inst.midi(0x81, 60, 0);
    else inst.noteOff(60);
    if (c.chord) inst.noteOff(67);
    inst.render(out, int64_t(0.25 * kFs));
    EXPECT_TRUE(inst.enabled());
    std::vector<float> both = out.left;
    both.insert(both.end(), out.right.begin(), out.right.end());
    return both;
}

// The partials above the fundamental, loud and alone.
const std::vector<std::pair<int, float>> kPartialsOnly = {{param::kHGain, 1.0f}, {param::kFGain, 0.0f}};
const std::vector<std::pair<int, float>> kTremoloOn = {
    {param::kTremoloOnOff, 1.0f}, {param::kTremoloDepth, 1.0f}, {param::kTremoloSpeed, 0.8f}};
const std::vector<std::pair<int, float>> kFilterOn = {
    {param::kFilterOnOff, 1.0f}, {param::kCutoff, 0.3f}, {param::kQ, 1.0f}};
const std::vector<std::pair<int, float>> kFilterSwept = {
    {param::kFilterOnOff, 1.0f}, {param::kCutoff, 0.4f}, {param::kQ, 1.0f}, {param::kLfoDepth, 1.0f}};

std::vector<std::pair<int, float>> with(std::vector<std::pair<int, float>> base, std::vector<std::pair<int, float>> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

}  // namespace

TEST(AudibleParameters, EveryParameterChangesTheSoundWhereItActs) {
    const std::vector<Case> cases = {
        {param::kVoices, 0.0f, 1.0f, {}, false, true},
        {param::kGain, 0.5f, 1.0f, {}, false, false},
        {param::kVeloDepth, 0.0f, 1.0f, {}, false, false},
        {param::kVeloCurve, 0.0f, 1.0f, {{param::kVeloDepth, 1.0f}}, false, false},
        {param::kCoarse, 0.5f, 0.75f, {}, false, false},
        {param::kFineTune, 0.5f, 1.0f, {}, false, false},
        {param::kFDecay, 0.0f, 1.0f, {}, false, false},
        {param::kHDecay, 0.0f, 1.0f, kPartialsOnly, false, false},
        {param::kFGain, 0.0f, 1.0f, {}, false, false},
        {param::kHGain, 0.0f, 1.0f, {}, false, false},
        {param::kDrive, 0.0f, 1.0f, {}, false, false},
        {param::kSym, 0.0f, 1.0f, {}, false, false},
        {param::kDetune, 0.0f, 1.0f, kPartialsOnly, false, false},
        {param::kRelease, 0.0f, 1.0f, {}, false, false},
        {param::kTime, 0.0f, 1.0f, {}, false, false},
        {param::kLevel, 0.0f, 1.0f, {}, false, false},
        {param::kBw, 0.0f, 1.0f, {}, false, false},
        {param::kTremoloDepth, 0.0f, 1.0f, {{param::kTremoloOnOff, 1.0f}, {param::kTremoloSpeed, 0.8f}}, false, false},
        {param::kTremoloMono, 0.0f, 1.0f, kTremoloOn, false, false},
        {param::kTremoloOnOff, 0.0f, 1.0f, {{param::kTremoloDepth, 1.0f}, {param::kTremoloSpeed, 0.8f}}, false, false},
        {param::kTremoloWheelDepth, 0.0f, 1.0f, {{param::kTremoloOnOff, 1.0f}, {param::kTremoloSpeed, 0.8f}}, true,
         false},
        {param::kTremoloSpeed, 0.0f, 1.0f, kTremoloOn, false, false},
        {param::kTremoloSync, 0.0f, 1.0f, kTremoloOn, false, false},
        {param::kTremoloWave, 0.0f, 1.0f, kTremoloOn, false, false},
        {param::kTremoloWheelSpeed, 0.0f, 1.0f, kTremoloOn, true, false},
        {param::kFilterOnOff, 0.0f, 1.0f, {{param::kCutoff, 0.3f}, {param::kQ, 1.0f}}, false, false},
        {param::kCutoff, 0.1f, 0.6f, {{param::kFilterOnOff, 1.0f}}, false, false},
        {param::kQ, 0.0f, 1.0f, kFilterOn, false, false},
        {param::kLfoDepth, 0.0f, 1.0f, with(kFilterOn, {{param::kFilterSpeed, 0.8f}}), false, false},
        {param::kWheelLfoDepth, 0.0f, 1.0f, with(kFilterOn, {{param::kFilterSpeed, 0.8f}}), true, false},
        {param::kWheelCutoff, 0.0f, 1.0f, kFilterOn, true, false},
        {param::kFilterSpeed, 0.0f, 1.0f, kFilterSwept, false, false},
        {param::kFilterSync, 0.0f, 1.0f, kFilterSwept, false, false},
        {param::kFilterWave, 0.0f, 1.0f, with(kFilterSwept, {{param::kFilterSpeed, 0.8f}}), false, false},
        {param::kFilterWheelSpeed, 0.0f, 1.0f, kFilterSwept, true, false},
        {param::kLpGain, 0.0f, 1.0f, {}, false, false},
        {param::kHpGain, 0.0f, 1.0f, {}, false, false},
        // Key scaling acts away from its reference key, the chord's upper note.
        {param::kFKeyDecay, 0.0f, 1.0f, {}, false, true},
        {param::kHKeyDecay, 0.0f, 1.0f, kPartialsOnly, false, true},
        {param::kDarken, 0.0f, 1.0f, {}, false, false},
        {param::kDarkTime, 0.0f, 1.0f, {{param::kDarken, 1.0f}}, false, false},
        {param::kVeloRange, 0.0f, 1.0f, {}, false, false},
        {param::kSpread, 0.0f, 1.0f, {}, false, true},
        {param::kBendRange, 0.0f, 1.0f, {}, false, false, 1},
        {param::kPolyphony, 0.0f, 1.0f, {{param::kVoices, 0.0f}}, false, true},
        {param::kReleaseVelocity, 0.0f, 1.0f, {}, false, false},
        {param::kPressureTremoloDepth, 0.0f, 1.0f, {{param::kTremoloOnOff, 1.0f}, {param::kTremoloSpeed, 0.8f}},
         false, false, 2},
        {param::kPressureCutoff, 0.0f, 1.0f, kFilterOn, false, false, 2},
        {param::kPressureDrive, 0.0f, 1.0f, {}, false, false, 2},
        {param::kMpe, 0.0f, 1.0f, {}, false, false, 3},
        {param::kMpeBendRange, 0.0f, 1.0f, {{param::kMpe, 1.0f}}, false, false, 3},
    };
    ASSERT_EQ(cases.size(), static_cast<size_t>(param::kParameterCount));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ASSERT_EQ(c.index, int(i));  // the table runs through every index in order
        char name[64] = {};
        {
            Instance inst;
            inst.effect()->dispatcher(inst.effect(), effGetParamName, c.index, 0, name, 0);
        }
        SCOPED_TRACE(testing::Message() << "parameter " << c.index << " " << name);
        const auto a = renderCase(c, c.a), b = renderCase(c, c.b);
        const double level = std::max(rms(a), rms(b));
        ASSERT_GT(level, 1e-3);  // a note sounds in both
        // At least -40 dB of difference: plainly audible.
        EXPECT_GT(rmsDifference(a, b), 0.01 * level);
    }
}

TEST(AudibleTremolo, OutputsAreEqualWhenOffAndAntiphaseWhenOnInStereo) {
    auto play = [](std::vector<std::pair<int, float>> setting) {
        Instance inst;
        for (const auto& s : setting) inst.set(s.first, s.second);
        inst.noteOn(60, 100);
        Stereo out;
        inst.render(out, int64_t(0.5 * kFs));
        return out;
    };
    const Stereo off = play({{param::kTremoloDepth, 0.8f}, {param::kTremoloSpeed, 1.0f}, {param::kTremoloMono, 1.0f}});
    ASSERT_GT(rms(off.left), 1e-3);
    EXPECT_EQ(off.left, off.right);

    const Stereo mono =
        play({{param::kTremoloOnOff, 1.0f}, {param::kTremoloDepth, 0.8f}, {param::kTremoloSpeed, 1.0f}});
    EXPECT_EQ(mono.left, mono.right);
    EXPECT_GT(rmsDifference(mono.left, off.left), 0.05 * rms(off.left));

    const Stereo stereo = play({{param::kTremoloOnOff, 1.0f},
                                {param::kTremoloDepth, 0.8f},
                                {param::kTremoloSpeed, 1.0f},
                                {param::kTremoloMono, 1.0f}});
    EXPECT_GT(rmsDifference(stereo.left, stereo.right), 0.2 * rms(off.left));
    // The pan moves the sound between the channels; together they carry the
    // signal as it reached the tremolo, twice.
    for (size_t k = 0; k < off.left.size(); ++k)
        ASSERT_NEAR(stereo.left[k] + stereo.right[k], 2.0f * off.left[k], 1e-5f + 1e-5f * std::fabs(off.left[k])) << k;
}

TEST(AudibleTremolo, HostTempoChangeReachesTheSynchronisedOscillatorAtTheNextBlock) {
    // Stereo, depth 1: (L - R) / (L + R) is the oscillator itself.
    Instance inst;
    inst.set(param::kTremoloOnOff, 1.0f);
    inst.set(param::kTremoloMono, 1.0f);
    inst.set(param::kTremoloDepth, 1.0f);
    inst.set(param::kTremoloSync, 20.0f / 30.0f);  // "1/4": 2 Hz at 120
    inst.set(param::kFDecay, 1.0f);          // a long note
    inst.noteOn(48, 127);
    Stereo out;
    inst.render(out, int64_t(2.0 * kFs));
    setHostTempo(60.0);
    const size_t change = out.left.size();
    inst.render(out, int64_t(3.0 * kFs));

    // The triangle crosses zero twice per cycle; find the crossings.
    std::vector<double> crossings;
    double previous = 0.0;
    for (size_t k = 0; k < out.left.size(); ++k) {
        const double sum = double(out.left[k]) + out.right[k];
        if (std::fabs(sum) < 1e-4) continue;
        const double l = (double(out.left[k]) - out.right[k]) / sum;
        if (k > 0 && ((previous < 0) != (l < 0))) crossings.push_back(double(k));
        previous = l;
    }
    std::vector<double> before, after;
    for (size_t i = 1; i < crossings.size(); ++i) {
        const double gap = (crossings[i] - crossings[i - 1]) / kFs;
        if (crossings[i] < double(change)) before.push_back(gap);
        else if (crossings[i - 1] > double(change)) after.push_back(gap);
    }
    ASSERT_GE(before.size(), 4u);
    ASSERT_GE(after.size(), 3u);
    for (double g : before) EXPECT_NEAR(g, 0.25, 0.01);  // half a cycle at 2 Hz
    for (double g : after) EXPECT_NEAR(g, 0.5, 0.01);    // at 1 Hz
    setHostTempo(120.0);
}
