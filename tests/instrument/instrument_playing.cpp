// What a player's hands add to the notes: the pitch wheel, key pressure,
// release velocity, MPE channels, a pool of 64 voices under the pedal, and
// microtunings.
// Pitches are measured from the output's spectrum or zero crossings.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "instrument/SoundTestUtil.h"
#include "instrument/ToneAnalysisTestUtil.h"
#include "platform/Directory.h"
#include "voice/PitchTable.h"

using namespace soundtest;

namespace {

constexpr double kRate = 44100.0;

TimedEvent bend(int32_t frame, float x, int32_t channel = 0) {
    EngineEvent e;
    e.kind = EngineEvent::kPitchBend;
    e.value = x;
    e.channel = channel;
    return {frame, e};
}

TimedEvent pressure(int32_t frame, float x, int32_t channel = 0) {
    EngineEvent e;
    e.kind = EngineEvent::kChannelPressure;
    e.value = x;
    e.channel = channel;
    return {frame, e};
}

TimedEvent onChannel(TimedEvent t, int32_t channel) {
    t.event.channel = channel;
    return t;
}

double keyHz(int note) { return pitchtable::frequency(note * 100); }

// The frequency of the peak near `expected` over the last 32768 samples.
double peakNear(const std::vector<float>& x, double expected, double rate = kRate) {
    const size_t n = 32768;
    const auto m = spectrumtest::spectrum(x, x.size() - n, n);
    return spectrumtest::peakFrequency(m, rate, n, expected);
}

// The voice that sounds `note` (the allocator hands out the most recently
// freed voice first).
const PianoVoice& voiceOf(Varuzi& e, int note) {
    for (int v = 0; v < Varuzi::kVoiceCount; ++v)
        if (!e.voice(v).finished() && e.voice(v).note() == note) return e.voice(v);
    return e.voice(0);
}

void set(Varuzi& e, param::Id id, float real) {
    e.setParameter(id, e.getParameterRecord(id)->normalizedGiving(real));
}

}  // namespace

// The wheel at the top bends by the range (2 semitones by default): measured
// in the spectrum within 1 cent, for one note and each note of a chord, at
// block sizes from 1 to 4096; and the renders agree whatever the block size,
// since the glide steps on a grid of its own.
TEST(PitchBend, FullWheelBendsByTheRangeWithinOneCentAtEveryBlockSize) {
    const std::vector<int> chord = {48, 55, 64, 69};
    const double up = std::pow(2.0, 200.0 / 1200.0);
    std::vector<float> reference;
    for (int32_t block : {1, 3, 64, 256, 1000, 4096}) {
        SCOPED_TRACE(block);
        Varuzi e;
        prepare(e);
        std::vector<TimedEvent> ev;
        for (int note : chord) ev.push_back(noteOn(0, note, 100));
        ev.push_back(bend(4410, 1.0f));
        const int32_t frames = 4410 + 44100;
        const Stereo out = renderBlocks(e, ev, frames, block);
        for (int note : chord) {
            const double f = peakNear(out.left, keyHz(note) * up);
            EXPECT_NEAR(cents(f, keyHz(note) * up), 0.0, 1.0) << note;
        }
        if (reference.empty()) reference = out.left;
        else EXPECT_LT(maxAbsDiff(out.left, reference), 1e-5 * peak(reference));
    }
}

// Bend range, down as well as up: -12 semitones at range 12, +7 at range 7,
// half the wheel up, and none at range 0.
TEST(PitchBend, RangeScalesTheWheel) {
    struct Case {
        float range, wheel, semitones;
    } cases[] = {{12, -1.0f, -12}, {7, 1.0f, 7}, {2, 0.5f, 1}, {0, 1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        Varuzi e;
        prepare(e);
        set(e, param::kBendRange, c.range);
        const Stereo out = renderBlocks(e, {noteOn(0, 69), bend(100, c.wheel)}, 4410 + 32768, 256);
        const double expected = keyHz(69) * std::pow(2.0, c.semitones / 12.0);
        EXPECT_NEAR(cents(peakNear(out.left, expected), expected), 0.0, 1.0);
    }
}

// The wheel moving does not touch the envelope, and back at its centre the
// note's resonators have exactly the coefficients they started with.
TEST(PitchBend, WheelBackAtTheCentreRestoresTheNoteExactly) {
    Varuzi e;
    prepare(e);
    renderBlocks(e, {noteOn(0, 60)}, 256, 256);
    const PianoVoice& v = voiceOf(e, 60);
    const ResonatorBank::State start = v.bank(1).state();
    const float level = v.envelope().state().level;
    std::vector<TimedEvent> ev;
    for (int i = 0; i <= 20; ++i) ev.push_back(bend(i * 441, std::sin(0.3 * i)));
    ev.push_back(bend(21 * 441, 0.0f));
    renderBlocks(e, ev, 44100, 128);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v.bank(1).state().a1[i], start.a1[i]) << i;
        EXPECT_EQ(v.bank(1).state().a2[i], start.a2[i]) << i;
    }
    EXPECT_FALSE(v.finished());
    EXPECT_LE(v.envelope().state().level, level);  // still on its way down
}

// A rate set while a note sounds keeps the note's pitch (bent or not); notes
// struck afterwards are in tune too.
TEST(PitchBend, HeldPitchSurvivesARateChange) {
    for (float wheel : {0.0f, 1.0f}) {
        SCOPED_TRACE(wheel);
        Varuzi e;
        prepare(e, 44100.0);
        renderBlocks(e, {noteOn(0, 57), bend(0, wheel)}, 4410, 256);
        e.setSampleRate(96000.0);
        const Stereo out = renderBlocks(e, {}, 48000, 256);
        const double expected = keyHz(57) * std::pow(2.0, 2.0 * wheel / 12.0);
        EXPECT_NEAR(cents(peakNear(out.left, expected, 96000.0), expected), 0.0, 1.0);
    }
}

// Pressure routed to the filter's cutoff and the tremolo's depth acts as the
// mod wheel routed by the same amounts does; routed to the drive, as a Drive
// raised by the same factor. Channel and key pressure alike.
TEST(Pressure, RoutesAsTheModWheelDoes) {
    using Values = std::vector<std::pair<param::Id, float>>;
    auto render = [](const Values& values, const TimedEvent& control) {
        Varuzi e;
        prepare(e);
        for (const auto& v : values) set(e, v.first, v.second);
        // The control after the key: a key's pressure needs its note.
        return renderBlocks(e, {noteOn(0, 60, 110), control}, 22050, 256).left;
    };
    TimedEvent poly{0, {}};
    poly.event.kind = EngineEvent::kPolyPressure;
    poly.event.number = 60;
    poly.event.value = 1.0f;
    // The wheel moves the cutoff by WheelCutoff (-1000 Hz by default): that
    // one at 0 where only the tremolo is compared.
    struct Case {
        const char* name;
        Values wheel, pressed;
    } cases[] = {
        {"cutoff",
         {{param::kFilterOnOff, 1}, {param::kQ, 4}, {param::kWheelCutoff, 800}},
         {{param::kFilterOnOff, 1}, {param::kQ, 4}, {param::kPressureCutoff, 800}}},
        {"tremolo depth",
         {{param::kTremoloOnOff, 1}, {param::kTremoloWheelDepth, 0.7f}, {param::kWheelCutoff, 0}},
         {{param::kTremoloOnOff, 1}, {param::kPressureTremoloDepth, 0.7f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto byWheel = render(c.wheel, controller(0, 1, 127));
        const auto byChannel = render(c.pressed, pressure(0, 1.0f));
        const auto byKey = render(c.pressed, poly);
        const auto untouched = render(c.pressed, controller(0, 1, 127));
        ASSERT_GT(maxAbsDiff(byWheel, untouched), 0.05 * peak(byWheel));
        EXPECT_LT(maxAbsDiff(byWheel, byChannel), 1e-4 * peak(byWheel));
        EXPECT_EQ(byChannel, byKey);
    }
    // Full pressure at PressureDrive 1 doubles the drive (once the glide to
    // it has ended).
    auto tail = [](std::vector<float> x) { return std::vector<float>(x.begin() + 11025, x.end()); };
    const auto pressed = tail(render({{param::kDrive, 0.6f}, {param::kPressureDrive, 1.0f}}, pressure(0, 1.0f)));
    const auto driven = tail(render({{param::kDrive, 1.2f}}, pressure(0, 1.0f)));
    const auto plain = tail(render({{param::kDrive, 0.6f}, {param::kPressureDrive, 1.0f}}, pressure(0, 0.0f)));
    EXPECT_LT(maxAbsDiff(pressed, driven), 1e-5 * peak(driven));
    EXPECT_GT(maxAbsDiff(pressed, plain), 0.01 * peak(pressed));
}

// The release time scales by 4^(-amount x), x = (velocity - 64) / 63.
TEST(ReleaseVelocity, ScalesTheReleaseTime) {
    struct Case {
        float amount;
        int velocity;
        float scale;
    } cases[] = {{0.0f, 127, 1.0f}, {1.0f, 127, 0.25f}, {1.0f, 1, 4.0f}, {1.0f, 64, 1.0f}, {-0.5f, 127, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " " << c.velocity);
        Varuzi e;
        prepare(e);
        set(e, param::kReleaseVelocity, c.amount);
        TimedEvent off = noteOff(1000, 60);
        off.event.value = static_cast<float>(c.velocity) * kInv127;
        renderBlocks(e, {noteOn(0, 60), off}, 2000, 256);
        const PianoVoice& v = voiceOf(e, 60);
        const float release = v.releaseTime;
        EXPECT_NEAR(v.envelope().state().releaseTime, release * release * c.scale, 1e-6f);
        // The next note on the voice starts from the plain release again.
        set(e, param::kVoices, 1);
        renderBlocks(e, {noteOn(0, 62)}, 256, 256);
        EXPECT_FLOAT_EQ(voiceOf(e, 62).envelope().state().releaseTime, release * release);
    }
}

// Polyphony 64: 64 keys struck and let go under the pedal all sound on, each
// on a voice of its own; the 65th takes the oldest.
TEST(Polyphony, SixtyFourVoicesUnderThePedalWithoutASteal) {
    Varuzi e;
    prepare(e);
    set(e, param::kPolyphony, 64);
    std::vector<TimedEvent> ev = {controller(0, 64, 127)};
    for (int i = 0; i < 64; ++i) {
        ev.push_back(noteOn(i * 64, 24 + i, 90));
        ev.push_back(noteOff(i * 64 + 32, 24 + i));
    }
    const Stereo out = renderBlocks(e, ev, 64 * 64 + 4410, 256);
    EXPECT_EQ(e.renderedVoices(), 64);
    std::set<int> notes;
    for (int v = 0; v < Varuzi::kVoiceCount; ++v) {
        EXPECT_FALSE(e.voice(v).finished()) << v;
        notes.insert(e.voice(v).note());
    }
    EXPECT_EQ(notes.size(), 64u);
    EXPECT_EQ(e.allocator().releasedList().size(), 64);
    EXPECT_GT(rms(out.left, out.left.size() - 4410, out.left.size()), 1e-3);
    renderBlocks(e, {noteOn(0, 100)}, 256, 256);
    EXPECT_EQ(e.voice(e.allocator().heldList().back().voice).note(), 100);
    EXPECT_EQ(e.allocator().releasedList().size(), 63);
}

// In MPE each member channel bends its own note by MpeBendRange; the master
// channel (1) bends every note by BendRange.
TEST(Mpe, NotesOnTheirOwnChannelsBendIndependently) {
    Varuzi e;
    prepare(e);
    set(e, param::kMpe, 1);
    set(e, param::kMpeBendRange, 12);
    const std::vector<TimedEvent> ev = {onChannel(noteOn(0, 60), 1), onChannel(noteOn(0, 67), 2),
                                        bend(0, 0.25f, 1),            bend(0, -0.5f, 2),
                                        bend(0, 0.5f, 0)};
    const Stereo out = renderBlocks(e, ev, 4410 + 32768, 256);
    // 60: +3 + 1 semitones; 67: -6 + 1.
    EXPECT_NEAR(cents(peakNear(out.left, keyHz(64)), keyHz(64)), 0.0, 1.0);
    EXPECT_NEAR(cents(peakNear(out.left, keyHz(62)), keyHz(62)), 0.0, 1.0);
    // Outside MPE the same messages are one wheel: the last one, for both.
    Varuzi plain;
    prepare(plain);
    const Stereo one = renderBlocks(plain, ev, 4410 + 32768, 256);
    EXPECT_NEAR(cents(peakNear(one.left, keyHz(61)), keyHz(61)), 0.0, 1.0);
    EXPECT_NEAR(cents(peakNear(one.left, keyHz(68)), keyHz(68)), 0.0, 1.0);
}

// At their neutral values nothing new acts: centred wheels and zero pressure
// (on the 4-frame grid the shell puts events on) leave every sample as it is
// without them, on every path.
TEST(Neutral, CentredWheelAndNoPressureChangeNothing) {
    for (bool lanes : {true, false}) {
        SCOPED_TRACE(lanes);
        auto render = [&](bool controls) {
            Varuzi e;
            if (!lanes) e.setVoiceLayout(Varuzi::VoiceLayout::kOneAtATime);
            prepare(e);
            std::vector<TimedEvent> ev = {noteOn(0, 48), noteOn(8, 64), noteOff(3000, 48), noteOn(5000, 71)};
            if (controls)
                for (int i = 0; i < 10; ++i) {
                    ev.push_back(bend(i * 700, 0.0f));
                    ev.push_back(pressure(i * 700 + 4, 0.0f));
                }
            return renderBlocks(e, ev, 8000, 100).left;
        };
        EXPECT_EQ(render(true), render(false));
    }
}

namespace {

KeyboardTuning tuningFrom(const std::string& scale, const std::string& mapping = "") {
    auto read = [](const std::string& name) {
        std::string text;
        if (name.empty()) return text;
        platform::readFile(std::string(TOLVANE_SOURCE_DIR) + "/tests/fixtures/tuning/" + name, 1u << 16, text);
        return text;
    };
    KeyboardTuning t;
    std::string error;
    EXPECT_TRUE(t.parse(read(scale), read(mapping), error)) << error;
    return t;
}

}  // namespace

// A Scala file of equal temperament plays every sample as without a tuning;
// 19 tones to the octave from middle C put each key where the scale has it.
TEST(Microtuning, EqualScaleIsExactAndNineteenTonesMeetTheirFrequencies) {
    auto render = [](const KeyboardTuning* tuning, const std::vector<int>& notes) {
        Varuzi e;
        prepare(e);
        if (tuning) e.setTuning(*tuning);
        std::vector<TimedEvent> ev;
        for (int note : notes) ev.push_back(noteOn(0, note, 100));
        return renderBlocks(e, ev, 4410 + 32768, 256).left;
    };
    const KeyboardTuning equal = tuningFrom("12-tet.scl");
    const std::vector<int> chord = {36, 55, 60, 64, 79, 96};
    EXPECT_EQ(render(&equal, chord), render(nullptr, chord));

    const KeyboardTuning nineteen = tuningFrom("19-tet.scl");
    for (int note : {41, 60, 67, 74, 88}) {
        SCOPED_TRACE(note);
        // The table's frequencies: 261.6256 Hz at middle C, 19 keys to the octave.
        const double expected = 261.6255653 * std::pow(2.0, (note - 60) / 19.0);
        EXPECT_NEAR(cents(peakNear(render(&nineteen, {note}), expected), expected), 0.0, 1.0);
    }
}

TEST(Microtuning, KeysTheMappingLeavesOutDoNotSound) {
    Varuzi e;
    prepare(e);
    e.setTuning(tuningFrom("", "a440-skip.kbm"));
    const Stereo out = renderBlocks(e, {noteOn(0, 61), noteOn(0, 73)}, 4410, 256);
    EXPECT_EQ(peak(out.left), 0.0);
    const Stereo played = renderBlocks(e, {noteOn(0, 62)}, 4410, 256);
    EXPECT_GT(peak(played.left), 1e-3);
}

// A high note driven hard runs its drive oversampled, fed with bank 0's poles:
// bent, it keeps them in step (in tune, and the same on both voice paths).
TEST(PitchBend, OversampledDriveBendsInTuneOnEveryPath) {
    std::vector<float> lanes;
    for (bool oneAtATime : {false, true}) {
        SCOPED_TRACE(oneAtATime);
        Varuzi e;
        if (oneAtATime) e.setVoiceLayout(Varuzi::VoiceLayout::kOneAtATime);
        prepare(e);
        set(e, param::kFGain, 4.0f);
        set(e, param::kDrive, 1.5f);
        const Stereo out = renderBlocks(e, {noteOn(0, 96, 127), bend(2205, 1.0f)}, 4410 + 32768, 256);
        bool oversampled = false;
        for (int v = 0; v < Varuzi::kVoiceCount; ++v)
            oversampled = oversampled || (!e.voice(v).finished() && e.voice(v).drive().state().oversample);
        EXPECT_TRUE(oversampled);
        const double expected = keyHz(98);
        EXPECT_NEAR(cents(peakNear(out.left, expected), expected), 0.0, 1.0);
        if (lanes.empty()) lanes = out.left;
        else EXPECT_LT(maxAbsDiff(out.left, lanes), 1e-4 * peak(lanes));
    }
}
