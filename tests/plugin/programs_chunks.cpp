/*
 * Saves and restores the instrument's state as text chunks, for one program or the whole bank, and
 * checks that nothing is lost, half applied or heard. Most tests fill the 64 programs with seeded
 * random values, take a chunk from one instance and give it to the same or another one, then
 * compare stored slots, display texts or rendered samples. Loading a bank keeps the receiver's
 * current program, while a program chunk lands in whichever program is current, so the setProgram
 * calls before each step decide what is tested. The playing tests render the same chord in two
 * instances, of which only one is disturbed, and compare the samples exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "plugin/ProgramFile.h"
#include "tolvane/TolvanePlugin.h"
#include "support/OpenShell.h"
#include "programs_fixture.h"

using programs_test::GlobalsScope;
using programs_test::TempFolder;
using programs_test::chunk;
using programs_test::give;

namespace {

/// The product plug-in with its instrument engine, in a folder without programs.
class InstrumentChunks : public ::testing::Test {
protected:
    // Reads the texts through the current program and leaves `program` selected, so a caller that
    // cares about the selection must set it again afterwards.
    static std::vector<std::string> displays(TolvanePlugin& plugin, int program) {
        plugin.setProgram(program);
        std::vector<std::string> texts;
        for (int j = 0; j < TolvanePlugin::kNumParams; ++j) {
            char text[256] = {};
            plugin.getParameterDisplay(j, text);
            texts.push_back(text);
        }
        return texts;
    }
    /// Every program with its own random values and name.
    static void randomise(TolvanePlugin& plugin, unsigned seed = 64) {
        // A fixed seed makes the values repeatable: two instances randomised with the same seed
        // hold the same bank. The last program, 63, is left selected.
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (int i = 0; i < 64; ++i) {
            plugin.setProgram(i);
            for (int j = 0; j < TolvanePlugin::kNumParams; ++j) plugin.setParameter(j, value(random));
            std::string name = "Program " + std::to_string(i);
            plugin.setProgramName(&name[0]);
        }
    }

    TempFolder folder;
    GlobalsScope globals{folder.path()};
};

TEST_F(InstrumentChunks, BankChunkRestoresAll64ProgramsWithinDisplayPrecision) {
    OpenShell<TolvanePlugin> source(nullptr);
    randomise(source);
    source.setProgram(17);
    const std::string bank = chunk(source, false);
    EXPECT_EQ(source.getProgram(), 17);
    // rfind with position 0 can only match at the very start, so this tests how the bank begins:
    // name, version, then the first item.
    EXPECT_EQ(bank.rfind(std::string("Program 0;") + Varuzi::versionText() + ";Voices=", 0), 0u);

    OpenShell<TolvanePlugin> target(nullptr);
    target.setProgram(3);
    ASSERT_EQ(give(target, bank, false), 1);
    // The source was on program 17 when the bank was taken; the target stays on its own program 3.
    EXPECT_EQ(target.getProgram(), 3);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(target.programs[i].name, "Program " + std::to_string(i));
        // Display texts are compared rather than raw values, since the chunk is only held to the
        // precision the displays show.
        ASSERT_EQ(displays(target, i), displays(source, i)) << "program " << i;
    }
    // And the same text comes out again.
    target.setProgram(17);
    EXPECT_EQ(chunk(target, false), bank);
}

TEST_F(InstrumentChunks, ProgramChunkRoundTripAndTheHostHandingBackOurPointer) {
    OpenShell<TolvanePlugin> plugin(nullptr);
    randomise(plugin);
    plugin.setProgram(9);
    const std::vector<std::string> before = displays(plugin, 9);
    void* data = nullptr;
    const VstInt32 size = plugin.getChunk(&data, true);
    // The chunk came from program 9, so moving to 10 shows that the data follows the current
    // program and not the one it was saved from.
    plugin.setProgram(10);
    // The host passes the very memory getChunk handed it.
    ASSERT_EQ(plugin.setChunk(data, size, true), 1);
    EXPECT_EQ(plugin.programs[10].name, "Program 9");
    EXPECT_EQ(displays(plugin, 10), before);
}

TEST_F(InstrumentChunks, DamagedBanksAreRefusedAndPaddingIsNot) {
    OpenShell<TolvanePlugin> plugin(nullptr);
    randomise(plugin);
    plugin.setProgram(5);
    const std::string bank = chunk(plugin, false);
    std::vector<std::vector<std::string>> before;
    for (int i = 0; i < 64; ++i) before.push_back(displays(plugin, i));
    // Collecting the texts left program 63 selected; the cases below expect 5.
    plugin.setProgram(5);

    const size_t program40 = bank.find("Program 40;");
    const size_t program10 = bank.find("Program 10;");
    const std::string version = std::string(";") + Varuzi::versionText() + ";";
    // Finds the end of the first item after program 10's name and version. The 300 digits inserted
    // there lengthen that item's value, while programs 0 to 9 ahead of it stay well formed, so a
    // reader that applied programs as it went would be caught.
    const size_t item = bank.find(';', bank.find(version, program10) + version.size());
    std::string overlong = bank;
    overlong.insert(item, std::string(300, '1'));
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut inside program 40", bank.substr(0, program40 + 40)},
        {"cut in the last item", bank.substr(0, bank.size() - 2)},
        {"an item over its limit", overlong},
        {"junk after the bank", bank + "Extra" + version},
    };
    // Each refusal must be complete: current program, all names and all display texts stay as they
    // were, including those of programs that precede the damage.
    for (const auto& c : cases) {
        EXPECT_EQ(give(plugin, c.text, false), 0) << c.what;
        EXPECT_EQ(plugin.getProgram(), 5) << c.what;
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(plugin.programs[i].name, "Program " + std::to_string(i)) << c.what;
            ASSERT_EQ(displays(plugin, i), before[i]) << c.what << ", program " << i;
        }
        // displays moved the selection to 63, which would fail the next case's check for program
        // 5.
        plugin.setProgram(5);
    }
    // A terminator or line break that a host appended is harmless.
    EXPECT_EQ(give(plugin, bank + std::string(1, '\0'), false), 1);
    EXPECT_EQ(give(plugin, bank + "\r\n", false), 1);
}

/// Holds a chord for `blocks` blocks; `during` runs before block `at`.
template <class During>
std::vector<float> holdChord(TolvanePlugin& plugin, int blocks, int at, During during) {
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(256);
    std::vector<VstMidiEvent> notes(3);
    // Laid out like VstEvents but with room for three pointers, as that type declares an array of
    // two. The fields must keep its order and types for the cast below to hold.
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[3];
    } list{3, 0, {}};
    const int pitches[3] = {48, 55, 64};
    for (int i = 0; i < 3; ++i) {
        notes[i] = VstMidiEvent{};
        notes[i].type = kVstMidiType;
        notes[i].byteSize = sizeof(VstMidiEvent);
        notes[i].midiData[0] = static_cast<char>(0x90);
        notes[i].midiData[1] = static_cast<char>(pitches[i]);
        notes[i].midiData[2] = 100;
        list.events[i] = reinterpret_cast<VstEvent*>(&notes[i]);
    }
    plugin.processEvents(reinterpret_cast<VstEvents*>(&list));
    // Only the left channel is collected; the right one is overwritten by each block.
    std::vector<float> out(static_cast<size_t>(blocks) * 256), right(256);
    for (int b = 0; b < blocks; ++b) {
        if (b == at) during();
        float* outputs[2] = {&out[static_cast<size_t>(b) * 256], right.data()};
        plugin.processReplacing(nullptr, outputs, 256);
    }
    return out;
}

/// Energy of the second half of a rendering: the chord still rings there.
double lateEnergy(const std::vector<float>& out) {
    double sum = 0.0;
    for (size_t i = out.size() / 2; i < out.size(); ++i) sum += static_cast<double>(out[i]) * out[i];
    return sum;
}

TEST_F(InstrumentChunks, SavingTheBankWhilePlayingLeavesTheSoundAlone) {
    // Six instances restored from six different banks (384 distinct
    // programs), each saved over and over from another thread while a chord
    // rings: the sound is the very sound of an instance nobody saves.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        OpenShell<TolvanePlugin> source(nullptr);
        randomise(source, seed);
        source.setProgram(2);
        const std::string bank = chunk(source, false);

        OpenShell<TolvanePlugin> reference(nullptr), saving(nullptr);
        // Both instances get the same bank and the same current program, so the saving thread is
        // the only difference between their renderings.
        for (TolvanePlugin* p : {&reference, &saving}) {
            p->setProgram(2);
            ASSERT_EQ(give(*p, bank, false), 1);
        }
        const std::vector<ProgramSlot> stored = saving.programs;
        const std::vector<float> undisturbed = holdChord(reference, 40, 20, [] {});

        std::atomic<bool> playing{true};
        std::atomic<int> saves{0};
        std::thread host([&] {
            // Goes on until playing has ended and at least one save has succeeded, so a thread
            // that starts late still saves once.
            while (playing.load() || saves.load() == 0) {
                void* data = nullptr;
                if (saving.getChunk(&data, false) > 0) ++saves;
            }
        });
        const std::vector<float> saved = holdChord(saving, 40, 20, [] {});
        playing.store(false);
        // The thread must have ended before the slots are read and chunk is called on the same
        // instance below.
        host.join();
        EXPECT_GT(saves.load(), 0);
        EXPECT_GT(lateEnergy(undisturbed), 1e-6) << "the chord sounds";
        EXPECT_EQ(saved, undisturbed) << "a host saving its project must not cut or change the notes";
        EXPECT_EQ(saving.getProgram(), 2);
        for (size_t i = 0; i < stored.size(); ++i) {
            ASSERT_EQ(saving.programs[i].values, stored[i].values) << "program " << i;
            ASSERT_EQ(saving.programs[i].name, stored[i].name) << "program " << i;
        }
        EXPECT_EQ(chunk(saving, false), bank);
    }
}

TEST_F(InstrumentChunks, AutomationDuringASaveLandsInTheCurrentProgramOnly) {
    OpenShell<TolvanePlugin> plugin(nullptr);
    randomise(plugin, 7);
    plugin.setProgram(11);
    const std::vector<ProgramSlot> before = plugin.programs;
    std::atomic<bool> automating{true};
    std::thread host([&] {
        while (automating.load()) {
            void* data = nullptr;
            plugin.getChunk(&data, false);
        }
    });
    // Two sweeps from 0 to 0.99 in steps of 0.01; the last call has k = 199, so 99 / 100 is what
    // must remain.
    for (int k = 0; k < 200; ++k) plugin.setParameter(param::kGain, static_cast<float>(k % 100) / 100.0f);
    automating.store(false);
    host.join();
    EXPECT_EQ(plugin.getProgram(), 11);
    // A save that switched programs to read them could let a parameter change land in the wrong
    // slot, so every slot but 11 must be exactly as before.
    for (size_t i = 0; i < before.size(); ++i) {
        if (i == 11) continue;
        ASSERT_EQ(plugin.programs[i].values, before[i].values) << "program " << i;
    }
    EXPECT_EQ(plugin.programs[11].values[param::kGain], 0.99f);
}

TEST_F(InstrumentChunks, RandomValuesSurviveTenRoundTripsThroughFreshInstances) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (const bool preset : {true, false}) {
        SCOPED_TRACE(preset ? "program chunks" : "bank chunks");
        std::unique_ptr<OpenShell<TolvanePlugin>> plugin(new OpenShell<TolvanePlugin>(nullptr));
        // A program chunk carries one program, so only slot 30 is filled for it; a bank needs all
        // 64.
        for (int p = 0; p < (preset ? 1 : 64); ++p) {
            plugin->setProgram(preset ? 30 : p);
            for (int j = 0; j < TolvanePlugin::kNumParams; ++j) plugin->setParameter(j, value(random));
        }
        // What the instance plays for each program (integer parameters take their steps).
        std::vector<std::vector<float>> expected(64, std::vector<float>(TolvanePlugin::kNumParams));
        for (int p = 0; p < 64; ++p) {
            plugin->setProgram(p);
            // Read back instead of keeping the random numbers, because a stepped parameter need
            // not hold the value it was given.
            for (int j = 0; j < TolvanePlugin::kNumParams; ++j) expected[p][j] = plugin->getParameter(j);
        }
        // Reading the values left program 63 selected, and a program chunk is taken from the
        // current one.
        plugin->setProgram(30);

        for (int trip = 0; trip < 10; ++trip) {
            const std::string text = chunk(*plugin, preset);
            // The text is already a copy, so the old instance can go. Only that text links one
            // trip to the next.
            plugin.reset(new OpenShell<TolvanePlugin>(nullptr));
            plugin->setProgram(30);
            ASSERT_EQ(give(*plugin, text, preset), 1);
            for (int p = 0; p < 64; ++p) {
                // The other slots of a fresh instance never received the random values.
                if (preset && p != 30) continue;
                for (int j = 0; j < TolvanePlugin::kNumParams; ++j) {
                    // Compared with the values before the first trip, not with the previous trip,
                    // so small rounding errors that add up over ten trips are caught too.
                    ASSERT_NEAR(plugin->programs[p].values[j], expected[p][j], 1e-6f)
                        << "trip " << trip << ", program " << p << ", parameter " << j;
                }
            }
            // The slots were checked above; this checks the live parameters of the current
            // program.
            for (int j = 0; j < TolvanePlugin::kNumParams; ++j)
                ASSERT_NEAR(plugin->getParameter(j), expected[30][j], 1e-6f) << "trip " << trip << ", parameter " << j;
        }
    }
}

TEST_F(InstrumentChunks, AProgramChunkCutShortIsRefusedOneEndingBetweenItemsIsNot) {
    OpenShell<TolvanePlugin> plugin(nullptr);
    randomise(plugin);
    plugin.setProgram(9);
    const std::string program = chunk(plugin, true);
    plugin.setProgram(4);
    const ProgramSlot before = plugin.programs[4];
    // Half way, inside an item (a cut that falls on ";" is a short text).
    size_t half = program.size() / 2;
    while (program[half - 1] == ';') --half;
    const size_t itemEnd = program.find(';', half);
    // Without a separator, itemEnd + 1 would wrap round to 0 and the last case would test an empty
    // text.
    ASSERT_NE(itemEnd, std::string::npos);
    struct Case {
        const char* what;
        std::string text;
        VstInt32 answer;
    } cases[] = {
        {"cut in half", program.substr(0, half), 0},
        {"cut inside the last item", program.substr(0, program.size() - 1), 0},
        {"cut inside the name", program.substr(0, 3), 0},
        {"ends where an item would start", program.substr(0, itemEnd + 1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An accepted case overwrites slot 4, so every case starts from the same saved slot.
        plugin.programs[4] = before;
        plugin.setProgram(4);
        // A cut that happens to fall on ";" is a short text: make it fall inside an item.
        ASSERT_TRUE(c.answer == 1 || c.text.back() != ';');
        EXPECT_EQ(give(plugin, c.text, true), c.answer);
        if (c.answer == 0) {
            EXPECT_EQ(plugin.programs[4].values, before.values);
            EXPECT_EQ(plugin.programs[4].name, before.name);
        } else {
            EXPECT_EQ(plugin.programs[4].name, "Program 9");
        }
    }

    // The same through a program file: a chunk cut short, and a chunk size
    // larger than the file, change nothing.
    const std::string file = folder.file("Cut.fxp");
    const std::string whole = programfile::makeProgramFile(program, {pluginGlobals().uniqueId, 1, 37});
    // Both keep the chunk size written for the whole text while fewer bytes follow: the first
    // joins the 60 bytes ahead of the chunk to half of it, the second drops the last three bytes.
    for (const std::string& bytes : {whole.substr(0, 60) + program.substr(0, half), whole.substr(0, whole.size() - 3)}) {
        std::string damaged = bytes;
        ASSERT_TRUE(programs_test::writeAll(file, damaged));
        plugin.programs[4] = before;
        plugin.setProgram(4);
        plugin.loadProgram(file, false);
        EXPECT_EQ(plugin.programs[4].values, before.values);
        EXPECT_EQ(plugin.programs[4].name, before.name);
    }
}

TEST_F(InstrumentChunks, LoadingABankWhileANoteRingsTouchesOnlyWhatChanged) {
    OpenShell<TolvanePlugin> source(nullptr);
    randomise(source, 3);
    source.setProgram(6);
    const std::string own = chunk(source, false);

    // The instance's own, unchanged bank: the note rings on exactly as before.
    OpenShell<TolvanePlugin> reference(nullptr), loading(nullptr);
    for (TolvanePlugin* p : {&reference, &loading}) {
        ASSERT_EQ(give(*p, own, false), 1);
        p->setProgram(6);
    }
    const std::vector<float> undisturbed = holdChord(reference, 40, 20, [] {});
    // A failing ASSERT inside the lambda leaves only the lambda; the rendering goes on and the
    // test still counts as failed.
    const std::vector<float> reloaded = holdChord(loading, 40, 20, [&] { ASSERT_EQ(give(loading, own, false), 1); });
    EXPECT_GT(lateEnergy(undisturbed), 1e-6) << "the chord sounds";
    EXPECT_EQ(reloaded, undisturbed);

    // A bank whose current program has another value moves the sounding
    // voices to it, the way automation does: no jump above the note's level.
    OpenShell<TolvanePlugin> changed(nullptr), automated(nullptr);
    for (TolvanePlugin* p : {&changed, &automated}) {
        ASSERT_EQ(give(*p, own, false), 1);
        p->setProgram(6);
    }
    changed.setProgram(6);
    OpenShell<TolvanePlugin> other(nullptr);
    ASSERT_EQ(give(other, own, false), 1);
    other.setProgram(6);
    // Picks a value at least 0.2 away from the present one, so the change is real: 0.51 becomes
    // 0.3, and 0.5 becomes 0.7.
    const float newValue = other.getParameter(param::kGain) > 0.5f ? 0.3f : 0.7f;
    other.setParameter(param::kGain, newValue);
    // This bank differs from `own` only in the gain of program 6, the one that is playing.
    const std::string edited = chunk(other, false);
    const std::vector<float> viaBank = holdChord(changed, 40, 20, [&] { ASSERT_EQ(give(changed, edited, false), 1); });
    const std::vector<float> viaAutomation =
        holdChord(automated, 40, 20, [&] { automated.setParameter(param::kGain, newValue); });
    // Both changes arrive before block 20, one as a bank and one as a single parameter, and the
    // samples must match exactly.
    EXPECT_EQ(viaBank, viaAutomation);
    EXPECT_NEAR(changed.getParameter(param::kGain), newValue, 1e-6f);
    EXPECT_EQ(changed.getProgram(), 6);
}

}  // namespace
