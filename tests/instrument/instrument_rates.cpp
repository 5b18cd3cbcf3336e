// The same notes at every sample rate: envelope times in seconds and the pitch
// of every key, on engines whose rate is set after their program, as a host
// sets it after inserting the plug-in.
#include <gtest/gtest.h>

#include <cmath>

#include "instrument/SoundTestUtil.h"
#include "voice/PitchTable.h"

using namespace soundtest;

namespace {

constexpr double kHigherRates[] = {48000.0, 88200.0, 96000.0, 192000.0};

// Program applied at 44.1 kHz, then the host's rate.
void prepareThenSetRate(Varuzi& e, double rate) {
    prepare(e, 44100.0);
    e.setSampleRate(rate);
}

int soundingVoice(Varuzi& e) {
    for (int i = 0; i < Varuzi::kVoiceCount; ++i)
        if (!e.voice(i).finished()) return i;
    return -1;
}

}  // namespace

// The fall meets the floor after (2 Time + 0.001) ln(1 / floor) / ln(10^4)
// seconds; after the note-off the level falls 40 dB in (10 Release^2 +
// 0.0001) / 2 seconds; both whatever the rate.
TEST(VaruziRates, EnvelopeTimesAreSecondsAtEveryRate) {
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        Varuzi e;
        prepareThenSetRate(e, rate);
        const PianoVoice& params = e.voice(0);
        const double fall = (2.0 * params.decayTime + 0.001) * std::log(1.0 / params.floorLevel) / 9.21;
        const double release40 = (10.0 * params.releaseTime * params.releaseTime + 0.0001) / 2.0;
        ASSERT_GT(fall, 0.005);
        ASSERT_GT(release40, 0.005);

        const int32_t block = 8;
        const int32_t offFrame = block * static_cast<int32_t>(rate * 0.5 / block);
        int32_t floorReached = -1, fallen40 = -1;
        float levelAtOff = 0.0f;
        int voice = -1;
        renderBlocks(e, {noteOn(0, 60), noteOff(offFrame, 60)}, offFrame + static_cast<int32_t>(rate * 0.6), block,
                     [&](int32_t pos, int32_t n) {
                         if (voice < 0) voice = soundingVoice(e);
                         if (voice < 0) return;
                         const PianoVoice& v = e.voice(voice);
                         const VoiceEnvelope& env = v.envelope();
                         if (floorReached < 0 && env.stateKind() == VoiceEnvelope::kHolding) floorReached = pos + n;
                         if (pos + n == offFrame) levelAtOff = env.level();
                         if (pos >= offFrame && fallen40 < 0 && env.level() < 0.01f * levelAtOff) fallen40 = pos + n;
                     });
        ASSERT_GE(floorReached, 0);
        ASSERT_GT(levelAtOff, 0.0f);
        ASSERT_GE(fallen40, 0);
        const double tolerance = 2.0 * block / rate;
        EXPECT_NEAR(floorReached / rate, fall, tolerance);
        EXPECT_NEAR((fallen40 - offFrame) / rate, release40, tolerance);
    }
}

// Every key from A0 to C8 sounds at the pitch it has at 44.1 kHz within a
// cent at the higher rates, and within two cents of the pitch table at
// 44.1 kHz. The fundamental alone, measured by its zero crossings.
TEST(VaruziRates, EveryKeyKeepsItsPitchAtHigherRates) {
    auto measure = [](double rate, int note) {
        Varuzi e;
        prepareThenSetRate(e, rate);
        e.setParameter(param::kHGain, 0.0f);    // HGain 0: the fundamental alone
        e.setParameter(param::kSym, 0.0f);      // Sym 0
        e.setParameter(param::kLevel, 1.0f);    // Level 1: no fall
        e.setParameter(param::kFGain, 0.005f);  // FGain small: the drive stays nearly linear
        // At least 40 periods after the onset, and at least 0.25 s.
        const double f = pitchtable::frequency(note * 100);
        const double seconds = std::max(0.25, 40.0 / f);
        const size_t from = static_cast<size_t>(0.05 * rate);
        const Stereo out =
            renderBlocks(e, {noteOn(0, note)}, static_cast<int32_t>(from + seconds * rate), 512);
        return measureFrequency(out.left, rate, from, out.left.size());
    };
    for (int note = 21; note <= 108; ++note) {
        const double table = pitchtable::frequency(note * 100);
        const double base = measure(44100.0, note);
        EXPECT_NEAR(cents(base, table), 0.0, 2.0) << "note " << note << " at 44.1 kHz";
        for (double rate : kHigherRates)
            EXPECT_NEAR(cents(measure(rate, note), base), 0.0, 1.0) << "note " << note << " at " << rate << " Hz";
    }
}
