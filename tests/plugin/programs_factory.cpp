#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BankAliasing.h"
#include "BankSound.h"
#include "platform/Directory.h"
#include "tolvane/TolvanePlugin.h"
#include "support/OpenShell.h"
#include "programs_fixture.h"
#include "support/FakeHost.h"

using programs_test::GlobalsScope;

namespace {

/// The factory bank as the build writes it beside the plug-in.
const std::string kOut = std::string(TOLVANE_BINARY_DIR) + "/out";

std::vector<std::string> factoryNames() {
    std::string list;
    platform::readFile(kOut + "/programs/factory.list", 1 << 16, list);
    std::vector<std::string> names;
    size_t at = 0;
    while (at < list.size()) {
        const size_t end = list.find('\n', at);
        names.push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return names;
}

struct Rendered {
    std::vector<float> left, right;
    double peak() const {
        double p = 0.0;
        for (size_t k = 0; k < left.size(); ++k) p = std::max({p, std::fabs(double(left[k])), std::fabs(double(right[k]))});
        return p;
    }
    double rms() const {
        double e = 0.0;
        for (size_t k = 0; k < left.size(); ++k) e += 0.5 * (double(left[k]) * left[k] + double(right[k]) * right[k]);
        return std::sqrt(e / left.size());
    }
};

/// Holds `notes` at `velocity` for `seconds` (the mod wheel at `wheel` first).
Rendered play(TolvanePlugin& plugin, const std::vector<int>& notes, int velocity, double seconds, int wheel = 0) {
    constexpr int kBlock = 512;
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(kBlock);
    MidiEventList start;
    start.add(0, 0xB0, 1, wheel);
    for (int note : notes) start.add(0, 0x90, note, velocity);
    plugin.processEvents(start.get());
    Rendered out;
    const size_t blocks = static_cast<size_t>(seconds * 44100.0 / kBlock);
    out.left.resize(blocks * kBlock);
    out.right.resize(blocks * kBlock);
    for (size_t b = 0; b < blocks; ++b) {
        float* outputs[2] = {&out.left[b * kBlock], &out.right[b * kBlock]};
        plugin.processReplacing(nullptr, outputs, kBlock);
    }
    MidiEventList stop;
    stop.add(0, 0xB0, 123, 0);
    stop.add(0, 0xB0, 1, 0);
    plugin.processEvents(stop.get());
    // Let the release end before the next program.
    std::vector<float> tail(kBlock);
    float* outputs[2] = {tail.data(), tail.data()};
    for (int b = 0; b < 3 * 44100 / kBlock; ++b) plugin.processReplacing(nullptr, outputs, kBlock);
    return out;
}

class FactoryBank : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::isDirectory(kOut + "/programs")) GTEST_SKIP() << "the factory bank is not built";
        names = factoryNames();
        globals = std::make_unique<GlobalsScope>(kOut);
    }
    std::vector<std::string> names;
    std::unique_ptr<GlobalsScope> globals;
};

TEST_F(FactoryBank, LoadsAtStartInNameOrder) {
    ASSERT_EQ(names.size(), 64u) << "every slot holds a factory program";
    std::vector<std::string> sorted = names;
    platform::sortNamesIgnoringCase(sorted);
    OpenShell<TolvanePlugin> plugin(nullptr);
    EXPECT_EQ(plugin.getProgram(), 0);
    EXPECT_EQ(plugin.programs[0].name, "Classic Tine");
    std::set<std::string> texts;
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(plugin.programs[i].name, sorted[i]);
        plugin.setProgram(static_cast<VstInt32>(i));
        void* data = nullptr;
        const VstInt32 size = plugin.getChunk(&data, true);
        texts.insert(std::string(static_cast<const char*>(data), static_cast<size_t>(size)).substr(sorted[i].size()));
    }
    EXPECT_EQ(texts.size(), sorted.size()) << "every program is set differently";
}

// Every program on the ten-note chord at full velocity (wheel down and up, the
// oscillators at several phases) and on the two phrases: below -1 dBFS on the
// chord and below -1 dBTP everywhere, equally loud within 2 dB on each piece,
// each audibly apart from every other in the level of an octave band, its
// stereo width, its motion or its decay; and a soft note still sounds.
TEST_F(FactoryBank, EveryProgramIsLevelledBelowTheLimitAndDistinct) {
    std::vector<banksound::Sound> sounds(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(banksound::measure(kOut + "/programs/" + names[i] + ".fxp", sounds[i])) << names[i];
    double quietest[banksound::kPieces], loudest[banksound::kPieces];
    std::fill(std::begin(quietest), std::end(quietest), 1e9);
    std::fill(std::begin(loudest), std::end(loudest), -1e9);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_LE(sounds[i].chordPeakDb, banksound::kPeakLimitDb) << names[i];
        EXPECT_LT(sounds[i].truePeakDb, banksound::kTruePeakLimitDb) << names[i];
        EXPECT_GT(sounds[i].loudness, -40.0) << names[i] << " is nearly silent";
        for (int p = 0; p < banksound::kPieces; ++p) {
            quietest[p] = std::min(quietest[p], banksound::pieceLoudness(sounds[i], p));
            loudest[p] = std::max(loudest[p], banksound::pieceLoudness(sounds[i], p));
        }
        for (size_t j = 0; j < i; ++j)
            EXPECT_GE(banksound::difference(sounds[i], sounds[j]), 1.5) << names[i] << " sounds like " << names[j];
    }
    for (int p = 0; p < banksound::kPieces; ++p)
        EXPECT_LE(loudest[p] - quietest[p], banksound::kLoudnessSpreadDb) << banksound::pieceName(p);

    OpenShell<TolvanePlugin> plugin(nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
        plugin.setProgram(static_cast<VstInt32>(i));
        const Rendered soft = play(plugin, {60}, 30, 1.0);
        EXPECT_GT(20.0 * std::log10(soft.rms()), -70.0) << plugin.programs[i].name << ": a soft note must still sound";
    }
}

// At full velocity on the top two octaves every program's drive keeps what it
// folds back at least 60 dB below the note's strongest line.
TEST_F(FactoryBank, TopOctavesFoldNoAliasesAbove60DbBelowTheNote) {
#ifdef _WIN32
    // Some 3000 fresh instances take minutes under Wine; the Windows builds
    // render as the native one does (the ladder nulls them against it).
    GTEST_SKIP() << "measured by the native build";
#endif
    for (const std::string& name : names) {
        std::vector<bankaliasing::NoteAliasing> notes;
        ASSERT_TRUE(bankaliasing::measureProgram(kOut + "/programs/" + name + ".fxp", 84, 108, notes)) << name;
        ASSERT_EQ(notes.size(), 25u) << name;
        for (const bankaliasing::NoteAliasing& n : notes)
            EXPECT_LE(n.aliasDb, -60.0) << name << ", note " << n.note << ": a line at " << n.aliasHz << " Hz";
    }
}

// A held note's top (above 4 kHz) dies away faster than its fundamental, as a
// struck tine's does: by at least 20 dB more between 0.15 and 0.95 s, or to
// where it is inaudible beside the fundamental, on every program at C4 and C6,
// played firmly and hard.
TEST_F(FactoryBank, EveryProgramDarkensAsItDecays) {
    for (const std::string& name : names) {
        for (int note : {60, 84}) {
            for (int velocity : {100, 127}) {
                const std::vector<banksound::Bands> b =
                    banksound::heldNoteBands(kOut + "/programs/" + name + ".fxp", note, velocity, {0.15, 0.95});
                ASSERT_EQ(b.size(), 2u) << name;
                EXPECT_GE(banksound::darkeningDb(b[0], b[1]), banksound::kDarkenedDb)
                    << name << ", note " << note << " at velocity " << velocity << ": the top from "
                    << b[0].highDb - b[0].fundamentalDb << " to " << b[1].highDb - b[1].fundamentalDb
                    << " dB against the fundamental";
            }
        }
    }
}

/// RMS of the first difference over the RMS of the signal: 2 sin(pi f / fs)
/// for a sine of frequency f, so it grows with the weight of high partials.
double brightness(const Rendered& r) {
    double d = 0.0, e = 0.0;
    for (size_t k = 1; k < r.left.size(); ++k) {
        const double x = r.left[k], step = x - r.left[k - 1];
        d += step * step;
        e += x * x;
    }
    return e > 0.0 ? std::sqrt(d / e) : 0.0;
}

/// Peak-to-peak level movement of the 10 ms RMS from 0.3 s on, in dB.
double levelSwing(const std::vector<float>& x) {
    double low = 1e9, high = -1e9;
    for (size_t at = 13230; at + 441 <= x.size(); at += 441) {
        double e = 0.0;
        for (size_t k = at; k < at + 441; ++k) e += double(x[k]) * x[k];
        const double level = 10.0 * std::log10(e / 441 + 1e-30);
        low = std::min(low, level);
        high = std::max(high, level);
    }
    return high - low;
}

TEST_F(FactoryBank, ProgramsSoundLikeTheirNames) {
    std::vector<std::string> sorted = names;
    platform::sortNamesIgnoringCase(sorted);
    auto index = [&](const char* name) {
        const auto found = std::find(sorted.begin(), sorted.end(), name);
        EXPECT_NE(found, sorted.end()) << name;
        return static_cast<VstInt32>(found - sorted.begin());
    };
    OpenShell<TolvanePlugin> plugin(nullptr);
    auto note = [&](const char* name, int velocity, int wheel = 0) {
        plugin.setProgram(index(name));
        return play(plugin, {60}, velocity, 1.5, wheel);
    };
    // Bells ring brighter than the dark ballad.
    EXPECT_GT(brightness(note("Crystal Bells", 100)), 2.0 * brightness(note("Dark Ballad", 100)));
    // The wah opens with the wheel.
    EXPECT_GT(brightness(note("Wheel Wah", 100, 127)), 1.5 * brightness(note("Wheel Wah", 100, 0)));
    // The bark comes with the force of the key.
    EXPECT_GT(brightness(note("Overdriven Bark", 127)), 1.3 * brightness(note("Overdriven Bark", 30)));
    // The mono tremolo moves the level; the plain classic piano hardly does.
    EXPECT_GT(levelSwing(note("Mono Tremolo", 100).left), 6.0);
    EXPECT_LT(levelSwing(note("Classic Tine", 100).left), 4.0);
    // The wheel brings in the vibe.
    EXPECT_GT(levelSwing(note("Wheel Vibe", 100, 127).left), levelSwing(note("Wheel Vibe", 100, 0).left) + 3.0);
}

/// The rate of the stereo tremolo, from the left/right balance of a held note.
double tremoloRate(const Rendered& r) {
    const size_t window = 441;  // 10 ms
    std::vector<double> balance;
    for (size_t at = 44100 / 2; at + window <= r.left.size(); at += window) {
        double l = 0.0, rr = 0.0;
        for (size_t k = at; k < at + window; ++k) {
            l += double(r.left[k]) * r.left[k];
            rr += double(r.right[k]) * r.right[k];
        }
        balance.push_back((l - rr) / (l + rr + 1e-30));
    }
    int crossings = 0;
    for (size_t i = 1; i < balance.size(); ++i) crossings += (balance[i - 1] < 0.0) != (balance[i] < 0.0);
    return crossings / 2.0 / (balance.size() * window / 44100.0);
}

TEST_F(FactoryBank, StereoSuitcaseTremoloFollowsTheHostTempo) {
    const auto found = std::find(names.begin(), names.end(), "Stereo Suitcase");
    ASSERT_NE(found, names.end());
    std::vector<std::string> sorted = names;
    platform::sortNamesIgnoringCase(sorted);
    const auto index = std::find(sorted.begin(), sorted.end(), "Stereo Suitcase") - sorted.begin();

    FakeHost host;
    OpenShell<TolvanePlugin> plugin(FakeHost::callback());
    plugin.setProgram(static_cast<VstInt32>(index));
    for (const double tempo : {120.0, 90.0}) {
        host.time.tempo = tempo;
        const double expected = tempo / 240.0 * 8.0;  // eighth notes
        EXPECT_NEAR(tremoloRate(play(plugin, {60}, 100, 4.5)), expected, 0.3) << "tempo " << tempo;
    }
}

}  // namespace

// The bank tool's meters against the levels their standards give for sines.
TEST(BankMeters, LoudnessAndTruePeakOfSines) {
    constexpr double kPi = 3.14159265358979323846;
    auto sine = [](double hz, double amplitude, double phase) {
        std::vector<float> x(static_cast<size_t>(3 * banksound::kRate));
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(k) / banksound::kRate + phase));
        return x;
    };
    // 1 kHz at full scale in one channel reads -3.01 LUFS; in both, 0.
    const std::vector<float> full = sine(1000.0, 1.0, 0.0), silent(full.size(), 0.0f);
    EXPECT_NEAR(banksound::integratedLoudness(full, silent), -3.01, 0.05);
    EXPECT_NEAR(banksound::integratedLoudness(full, full), 0.0, 0.05);
    EXPECT_NEAR(banksound::integratedLoudness(sine(1000.0, 0.1, 0.0), sine(1000.0, 0.1, 0.0)), -20.0, 0.05);
    // A quarter of the rate at 45 degrees: every sample at 0.707 of the peak,
    // which lies between them.
    const std::vector<float> between = sine(banksound::kRate / 4.0, 0.5, kPi / 4.0);
    double samplePeak = 0.0;
    for (float v : between) samplePeak = std::max(samplePeak, std::fabs(static_cast<double>(v)));
    EXPECT_NEAR(20.0 * std::log10(samplePeak), -9.03, 0.01);
    EXPECT_NEAR(banksound::truePeakDb(between, silent), -6.02, 0.1);
    EXPECT_NEAR(banksound::truePeakDb(sine(997.0, 0.5, 0.3), silent), -6.02, 0.02);
}

// The alias meter on sums of sines: a line off the harmonics is found at its
// level and place; a line that dies away within the window is not an alias
// beside itself, however far its skirt reaches.
TEST(BankMeters, AliasMeterFindsLinesOffTheHarmonicsOnly) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kRate = 44100.0;
    struct Case {
        double decaySeconds;  // of the 1 kHz note (0: steady)
        double strayHz, strayDb;
        double expectDb, expectHz;
    };
    const Case cases[] = {
        {0.0, 1370.0, -50.0, -50.0, 1370.0},  // a steady stray line
        {0.0, 5230.0, -75.0, -75.0, 5230.0},  // ... and a faint one
        {0.04, 0.0, -400.0, -400.0, 0.0},     // notes dying away within the window,
        {0.08, 0.0, -400.0, -400.0, 0.0},     // their skirts reaching 86 dB down
        {0.04, 7777.0, -45.0, -45.0, 7777.0}, // ... beside a stray line
    };
    for (const Case& c : cases) {
        std::vector<float> x(bankaliasing::kWindow);
        for (size_t k = 0; k < x.size(); ++k) {
            const double t = static_cast<double>(k) / kRate;
            const double envelope = c.decaySeconds > 0.0 ? std::exp(-t / c.decaySeconds) : 1.0;
            double v = envelope * (std::sin(2.0 * kPi * 1000.0 * t) + 0.3 * std::sin(2.0 * kPi * 2000.0 * t));
            if (c.strayHz > 0.0) v += envelope * std::pow(10.0, c.strayDb / 20.0) * std::sin(2.0 * kPi * c.strayHz * t + 1.0);
            x[k] = static_cast<float>(v);
        }
        const bankaliasing::NoteAliasing a = bankaliasing::analyse(x, 0, kRate, {1000.0, 2000.0, 3000.0, 4000.0});
        const std::string label = "decay " + std::to_string(c.decaySeconds) + ", stray " + std::to_string(c.strayHz);
        if (c.decaySeconds == 0.0) {
            EXPECT_NEAR(a.strongestDb, 0.0, 1.0) << label;
        }
        if (c.expectDb <= -400.0) {
            EXPECT_LT(a.aliasDb, -90.0) << label << ": found " << a.aliasDb << " dB at " << a.aliasHz << " Hz";
        } else {
            EXPECT_NEAR(a.aliasDb, c.expectDb, 1.0) << label;
            EXPECT_NEAR(a.aliasHz, c.expectHz, 2.0 * kRate / bankaliasing::kWindow) << label;
        }
    }
}

// The darkening meter on a fundamental and one partial above 4 kHz whose
// level against it falls by a known amount between 0.15 and 0.95 s: it reads
// that fall; a partial ending inaudible beside the fundamental (more than
// 60 dB below it) reads as darkened, by more the deeper it lies, one that
// keeps an audible level does not; a fundamental above 4 kHz is not taken for
// its own top, nor the anti-denormal offsets' line at half the rate for the
// top of a note that dies away.
TEST(BankMeters, DarkeningMeterReadsTheTopsFallAgainstTheFundamental) {
    constexpr double kPi = 3.14159265358979323846;
    struct Case {
        double fundamentalHz, partialHz;
        double topDb;    // the partial against the fundamental at 0.15 s
        double fallDb;   // its further fall by 0.95 s
        double decaySeconds;  // the fundamental's
        double offset;   // a line at half the rate, alternating in sign
        double expectDb; // what the meter reads
    };
    const Case cases[] = {
        {261.6, 6000.0, -20.0, 25.0, 2.0, 0.0, 25.0},    // a top dying 25 dB faster
        {261.6, 6000.0, -20.0, 10.0, 2.0, 0.0, 10.0},    // ... and one 10 dB
        {261.6, 6000.0, -30.0, 0.0, 2.0, 0.0, 0.0},      // an audible top held
        {261.6, 6000.0, -55.0, 0.0, 2.0, 0.0, 15.0},     // ... a faint one, short of darkened
        {261.6, 6000.0, -90.0, 0.0, 2.0, 0.0, 50.0},     // a top inaudible throughout
        {261.6, 6000.0, -50.0, 15.0, 2.0, 0.0, 25.0},    // a top fading below audibility
        {4186.0, 8372.0, -20.0, 25.0, 2.0, 0.0, 25.0},   // a fundamental above 4 kHz
        {4186.0, 8372.0, -20.0, 0.0, 2.0, 0.0, 0.0},
        {2093.0, 6279.0, -20.0, 10.0, 0.139, 3e-5, 10.0}, // a note dying 50 dB beside the offsets
    };
    for (const Case& c : cases) {
        const size_t n = static_cast<size_t>(1.1 * banksound::kRate);
        std::vector<float> left(n), right(n);
        // The partial falls by fallDb more than the fundamental over the
        // 0.8 s between the two moments.
        for (size_t k = 0; k < n; ++k) {
            const double t = static_cast<double>(k) / banksound::kRate;
            const double fundamental = 0.3 * std::exp(-t / c.decaySeconds);
            const double top = fundamental * std::pow(10.0, (c.topDb - c.fallDb * (t - 0.15) / 0.8) / 20.0);
            const double x = fundamental * std::sin(2.0 * kPi * c.fundamentalHz * t) +
                             top * std::sin(2.0 * kPi * c.partialHz * t + 0.5) + (k % 2 ? -c.offset : c.offset);
            left[k] = right[k] = static_cast<float>(x);
        }
        EXPECT_NEAR(banksound::darkeningDb(left, right, c.fundamentalHz), c.expectDb, 0.5)
            << c.fundamentalHz << " Hz, the top at " << c.topDb << " dB falling " << c.fallDb << " dB";
    }
}
