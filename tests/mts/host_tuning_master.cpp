// The plug-in library against a host-wide tuning master, the way a host runs
// it: the master library at its fixed system place (our own, from
// tests/fixtures/mts-master), the plug-in loaded as a host loads it, notes
// rendered and their pitch measured. Natively the master is reached through
// the seam in tuning_master_seam_posix.cpp; under Wine it lies in the Common
// Files folder of a prefix of the test's own (tests/mts/wine-prefix.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/menus_fixture.h"
#include "instrument/ToneAnalysisTestUtil.h"
#include "support/FakeHost.h"
#include "tools/host/HostOs.h"
#include "tools/host/HostPlugin.h"
#include "tools/host/RenderCore.h"

#if defined(_WIN32)
#include <windows.h>
#include <shlobj.h>
#else
#include "FakeMasterPath.h"
#endif

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 256;

double equalTempered(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }
double cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

// A scale of 19 steps to the octave, a third of a semitone off concert
// pitch: no key lands on an equal-tempered one.
double nineteenStep(int key) { return 440.0 * std::pow(2.0, (key - 69) / 19.0 + 0.31 / 12.0); }

/// Where the client looks for the master on this system.
std::string masterPath(std::string& where) {
#if defined(_WIN32)
    PWSTR folder = nullptr;
    std::wstring path;
    if (SHGetKnownFolderPath(FOLDERID_ProgramFilesCommon, 0, nullptr, &folder) >= 0 && folder) path = folder;
    CoTaskMemFree(folder);
    path += L"\\MTS-ESP\\LIBMTS.dll";
    std::string narrow;
    for (wchar_t c : path) narrow += c < 128 ? static_cast<char>(c) : '?';
    where = narrow;
    return narrow;
#else
    where = "/usr/local/lib/libMTS.so (redirected to " TOLVANE_FAKE_MTS_PATH ")";
    return TOLVANE_FAKE_MTS_PATH;
#endif
}

/// The master's state, through the functions only our master has. The test
/// holds the library itself, so the state lasts while plug-ins come and go.
struct Master {
    void* library = nullptr;
    std::string where;
    void (*reset)() = nullptr;
    void (*setOnline)(bool) = nullptr;
    int (*clients)() = nullptr;
    void (*setFrequency)(int, double) = nullptr;
    void (*setFiltered)(int, bool) = nullptr;
    void (*useChannelTables)(bool) = nullptr;
    void (*setChannelFrequency)(int, int, double) = nullptr;
    void (*setScaleName)(const char*) = nullptr;

    bool open(std::string& error) {
        library = hostos::openLibrary(masterPath(where), error);
        if (!library) return false;
        const bool ours = find(reset, "FakeMaster_Reset") && find(setOnline, "FakeMaster_SetOnline") &&
                          find(clients, "FakeMaster_Clients") && find(setFrequency, "FakeMaster_SetFrequency") &&
                          find(setFiltered, "FakeMaster_SetFiltered") &&
                          find(useChannelTables, "FakeMaster_UseChannelTables") &&
                          find(setChannelFrequency, "FakeMaster_SetChannelFrequency") &&
                          find(setScaleName, "FakeMaster_SetScaleName");
        if (!ours) error = "a tuning master, but not the test's own";
        return ours;
    }
    template <typename F>
    bool find(F& f, const char* name) {
        f = reinterpret_cast<F>(hostos::findSymbol(library, name));
        return f != nullptr;
    }
    void tune(double (*table)(int)) {
        for (int k = 0; k < 128; ++k) setFrequency(k, table(k));
    }
};

Master& master() {
    static Master m;
    static bool opened = false;
    if (!opened) {
        opened = true;
        std::string error;
        if (!m.open(error)) {
            m.library = nullptr;
            m.where += ": " + error;
        }
    }
    return m;
}

/// One instance of the built plug-in library, played note by note; the
/// left channel of what it rendered.
class Instrument {
public:
    bool load(std::string& error) {
#if defined(_WIN32)
        const std::string path = std::string(TOLVANE_BINARY_DIR) + "/out/tolvane.dll";
#else
        const std::string path = std::string(TOLVANE_BINARY_DIR) + "/out/tolvane.so";
#endif
        if (!plugin.load(path, error)) return false;
        RenderOptions options;
        options.sampleRate = kRate;
        options.blockSize = kBlock;
        preparePlugin(plugin, options);
        return true;
    }
    void set(const char* name, float value) {
        const int32_t index = plugin.parameterIndex(name);
        ASSERT_GE(index, 0) << name;
        plugin.effect()->setParameter(plugin.effect(), index, value);
    }
    void midi(int status, int data1, int data2) { pending.add(0, status, data1, data2); }
    void noteOn(int key, int channel = 0) { midi(0x90 | channel, key, 100); }
    void noteOff(int key, int channel = 0) { midi(0x80 | channel, key, 0); }

    /// Renders `seconds` more, the queued MIDI at the start.
    std::vector<float> render(double seconds) {
        if (pending.size()) {
            plugin.dispatch(effProcessEvents, 0, 0, pending.get());
            pending = MidiEventList();
        }
        AEffect* e = plugin.effect();
        std::vector<float> left(kBlock), right(kBlock), out;
        float* outputs[2] = {left.data(), right.data()};
        float* inputs[2] = {nullptr, nullptr};
        const auto frames = static_cast<size_t>(seconds * kRate);
        while (out.size() < frames) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            e->processReplacing(e, inputs, outputs, kBlock);
            out.insert(out.end(), left.begin(), left.end());
        }
        return out;
    }

    LoadedPlugin plugin;

private:
    MidiEventList pending;
};

/// The pitch of the strongest peak near `expected` in the last 32768 frames.
double pitchNear(const std::vector<float>& x, double expected) {
    const size_t n = 32768;
    if (x.size() < n) return 0.0;
    return spectrumtest::peakFrequency(spectrumtest::spectrum(x, x.size() - n, n), kRate, n, expected, 150.0);
}

float peak(const std::vector<float>& x) {
    float p = 0.0f;
    for (float s : x) p = std::max(p, std::fabs(s));
    return p;
}

class HostTuningMaster : public ::testing::Test {
protected:
    void SetUp() override {
        Master& m = master();
        ASSERT_NE(m.library, nullptr) << "no tuning master at " << m.where;
        m.reset();
        const int before = m.clients();
        std::string error;
        ASSERT_TRUE(instrument.load(error)) << error;
        // The library found the master where we put it: it registered there.
        ASSERT_EQ(m.clients(), before + 1) << "the plug-in did not register with the master at " << m.where;
        // The pure tone, nothing moving its pitch or level.
        instrument.set("TremoloOnOff", 0.0f);
    }
    void TearDown() override { instrument.plugin.unload(); }

    Instrument instrument;
};

}  // namespace

TEST_F(HostTuningMaster, NotesSoundAtTheMastersFrequencies) {
    master().tune(nineteenStep);
    for (int key : {45, 57, 64, 69, 72, 76, 81}) {
        SCOPED_TRACE(key);
        instrument.noteOn(key);
        const std::vector<float> x = instrument.render(0.8);
        instrument.noteOff(key);
        instrument.render(0.5);
        const double f = pitchNear(x, nineteenStep(key));
        EXPECT_NEAR(cents(f, nineteenStep(key)), 0.0, 1.0) << f << " Hz";
    }
}

TEST_F(HostTuningMaster, AFilteredNoteStaysSilent) {
    master().tune(nineteenStep);
    master().setFiltered(64, true);
    instrument.noteOn(64);
    EXPECT_EQ(peak(instrument.render(0.3)), 0.0f);
    instrument.noteOff(64);
    instrument.noteOn(65);
    EXPECT_GT(peak(instrument.render(0.3)), 1e-3f);
}

TEST_F(HostTuningMaster, AHeldNoteFollowsATableChangedUnderItThroughTheWheelsGlide) {
    const double from = nineteenStep(69), to = from * std::pow(2.0, 100.0 / 1200.0);
    master().tune(nineteenStep);
    instrument.noteOn(69);
    const std::vector<float> before = instrument.render(0.8);
    master().setFrequency(69, to);
    const std::vector<float> after = instrument.render(0.8);
    EXPECT_NEAR(cents(pitchNear(before, from), from), 0.0, 1.0);
    EXPECT_NEAR(cents(pitchNear(after, to), to), 0.0, 1.0);

    // Smoothly: the same move as the pitch wheel's up a semitone at the same
    // moment, which glides there.
    master().setFrequency(69, from);
    Instrument wheel;
    std::string error;
    ASSERT_TRUE(wheel.load(error)) << error;
    wheel.set("TremoloOnOff", 0.0f);
    wheel.set("BendRange", 1.0f / 24.0f);
    wheel.noteOn(69);
    wheel.render(0.8);
    wheel.midi(0xE0, 127, 127);
    const std::vector<float> bent = wheel.render(0.8);
    float difference = 0.0f;
    for (size_t i = 0; i < after.size(); ++i) difference = std::max(difference, std::fabs(after[i] - bent[i]));
    EXPECT_LT(difference, 1e-4f * peak(after));
}

TEST_F(HostTuningMaster, AMasterGoingOfflineLeavesHeldNotesAndTheProgramTunesNewOnes) {
    master().tune(nineteenStep);
    instrument.noteOn(69);
    instrument.render(0.3);
    master().setOnline(false);
    instrument.noteOn(76);
    const std::vector<float> x = instrument.render(1.0);
    const double held = pitchNear(x, nineteenStep(69)), fresh = pitchNear(x, equalTempered(76));
    EXPECT_NEAR(cents(held, nineteenStep(69)), 0.0, 1.0) << held << " Hz";
    EXPECT_NEAR(cents(fresh, equalTempered(76)), 0.0, 1.0) << fresh << " Hz";
}

TEST_F(HostTuningMaster, InMpeEveryChannelTakesTheMastersOneTable) {
    // Under MPE each note has a channel of its own, which says nothing of
    // the tuning: a master's per-channel tables must not split it.
    master().tune(nineteenStep);
    master().useChannelTables(true);
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 128; ++k) master().setChannelFrequency(c, k, nineteenStep(k) * (1.0 + 0.01 * (c + 1)));
    instrument.set("Mpe", 1.0f);
    instrument.noteOn(69, 3);
    const std::vector<float> x = instrument.render(0.8);
    EXPECT_NEAR(cents(pitchNear(x, nineteenStep(69)), nineteenStep(69)), 0.0, 1.0);
}

TEST_F(HostTuningMaster, WithoutMpeAChannelTakesItsOwnTable) {
    master().tune(nineteenStep);
    master().useChannelTables(true);
    for (int k = 0; k < 128; ++k) master().setChannelFrequency(2, k, equalTempered(k) * std::pow(2.0, 40.0 / 1200.0));
    instrument.noteOn(69, 2);
    const std::vector<float> x = instrument.render(0.8);
    const double expected = equalTempered(69) * std::pow(2.0, 40.0 / 1200.0);
    EXPECT_NEAR(cents(pitchNear(x, expected), expected), 0.0, 1.0);
}

TEST_F(HostTuningMaster, EachInstanceRegistersWithTheMasterAndLeavesItWhenItCloses) {
    const int one = master().clients();
    Instrument second;
    std::string error;
    ASSERT_TRUE(second.load(error)) << error;
    EXPECT_EQ(master().clients(), one + 1);
    second.plugin.unload();
    instrument.plugin.unload();
    EXPECT_EQ(master().clients(), one - 1);
}

TEST_F(HostTuningMaster, AnEntryThatIsNoFrequencyPlaysNothingAndMovesNothing) {
    master().tune(nineteenStep);
    const double bad[] = {0.0, -220.0, std::nan(""), HUGE_VAL};
    for (int i = 0; i < 4; ++i) master().setFrequency(60 + i, bad[i]);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(bad[i]);
        instrument.noteOn(60 + i);
        const std::vector<float> x = instrument.render(0.3);
        instrument.noteOff(60 + i);
        EXPECT_EQ(peak(x), 0.0f);
    }
    // A held note whose entry goes bad stays where the master last put it.
    const double moved = nineteenStep(69) * std::pow(2.0, 100.0 / 1200.0);
    instrument.noteOn(69);
    instrument.render(0.1);
    master().setFrequency(69, moved);
    instrument.render(0.2);
    for (double hz : bad) {
        SCOPED_TRACE(hz);
        master().setFrequency(69, hz);
        const std::vector<float> x = instrument.render(0.8);
        const double f = pitchNear(x, moved);
        EXPECT_NEAR(cents(f, moved), 0.0, 1.0) << f << " Hz";
    }
}

using MasterInTheFileMenu = menustest::MenusTest;

TEST_F(MasterInTheFileMenu, ItsTuningEntryNamesTheMastersScaleWhileTheMasterRuns) {
    Master& m = master();
    ASSERT_NE(m.library, nullptr) << "no tuning master at " << m.where;
    m.reset();
    m.setScaleName("19-EDO +31c");
    startPlugin();
    const auto shown = [&] {
        editor->idle();
        COptionMenu* file = menu(kTagFileMenu);
        for (int32_t i = 0; file && i < file->getNbEntries(); ++i)
            if (file->getEntry(i).rfind("Tuning: ", 0) == 0) return file->getEntry(i);
        return std::string("<no tuning entry>");
    };
    EXPECT_EQ(shown(), "Tuning: MTS-ESP: 19-EDO +31c");
    m.setScaleName("");
    EXPECT_EQ(shown(), "Tuning: MTS-ESP");
    m.setOnline(false);
    EXPECT_EQ(shown(), "Tuning: 12-TET");
}
