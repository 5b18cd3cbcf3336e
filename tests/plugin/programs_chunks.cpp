#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tolvane/TolvanePlugin.h"
#include "support/Inspectable.h"
#include "programs_fixture.h"

using programs_test::GlobalsScope;
using programs_test::TempFolder;

namespace {

/// The product plug-in with its instrument engine, in a folder without programs.
class InstrumentChunks : public ::testing::Test {
protected:
    static std::string chunk(TolvanePlugin& plugin, bool preset) {
        void* data = nullptr;
        const VstInt32 size = plugin.getChunk(&data, preset);
        return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
    }
    static VstInt32 give(TolvanePlugin& plugin, const std::string& text, bool preset) {
        std::vector<char> bytes(text.begin(), text.end());  // no terminator after the data
        return plugin.setChunk(bytes.data(), static_cast<VstInt32>(bytes.size()), preset);
    }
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
    static void randomise(TolvanePlugin& plugin) {
        std::mt19937 random(64);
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
    Inspectable<TolvanePlugin> source(nullptr);
    randomise(source);
    source.setProgram(17);
    const std::string bank = chunk(source, false);
    EXPECT_EQ(source.getProgram(), 17);
    EXPECT_EQ(bank.rfind("Program 0;1.0;Voices=", 0), 0u);

    Inspectable<TolvanePlugin> target(nullptr);
    target.setProgram(3);
    ASSERT_EQ(give(target, bank, false), 1);
    EXPECT_EQ(target.getProgram(), 3);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(target.programs[i].name, "Program " + std::to_string(i));
        ASSERT_EQ(displays(target, i), displays(source, i)) << "program " << i;
    }
    // And the same text comes out again.
    target.setProgram(17);
    EXPECT_EQ(chunk(target, false), bank);
}

TEST_F(InstrumentChunks, ProgramChunkRoundTripAndTheHostHandingBackOurPointer) {
    Inspectable<TolvanePlugin> plugin(nullptr);
    randomise(plugin);
    plugin.setProgram(9);
    const std::vector<std::string> before = displays(plugin, 9);
    void* data = nullptr;
    const VstInt32 size = plugin.getChunk(&data, true);
    plugin.setProgram(10);
    // The host passes the very memory getChunk handed it.
    ASSERT_EQ(plugin.setChunk(data, size, true), 1);
    EXPECT_EQ(plugin.programs[10].name, "Program 9");
    EXPECT_EQ(displays(plugin, 10), before);
}

TEST_F(InstrumentChunks, DamagedBanksAreRefusedAndPaddingIsNot) {
    Inspectable<TolvanePlugin> plugin(nullptr);
    randomise(plugin);
    plugin.setProgram(5);
    const std::string bank = chunk(plugin, false);
    std::vector<std::vector<std::string>> before;
    for (int i = 0; i < 64; ++i) before.push_back(displays(plugin, i));
    plugin.setProgram(5);

    const size_t program40 = bank.find("Program 40;");
    const size_t program10 = bank.find("Program 10;");
    const size_t item = bank.find(';', bank.find(";1.0;", program10) + 5);
    std::string overlong = bank;
    overlong.insert(item, std::string(300, '1'));
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut inside program 40", bank.substr(0, program40 + 40)},
        {"cut in the last item", bank.substr(0, bank.size() - 2)},
        {"an item over its limit", overlong},
        {"junk after the bank", bank + "Extra;1.0;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(give(plugin, c.text, false), 0) << c.what;
        EXPECT_EQ(plugin.getProgram(), 5) << c.what;
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(plugin.programs[i].name, "Program " + std::to_string(i)) << c.what;
            ASSERT_EQ(displays(plugin, i), before[i]) << c.what << ", program " << i;
        }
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
    std::vector<float> out(static_cast<size_t>(blocks) * 256), right(256);
    for (int b = 0; b < blocks; ++b) {
        if (b == at) during();
        float* outputs[2] = {&out[static_cast<size_t>(b) * 256], right.data()};
        plugin.processReplacing(nullptr, outputs, 256);
    }
    return out;
}

TEST_F(InstrumentChunks, SavingTheBankWhilePlayingLeavesTheSoundAlone) {
    Inspectable<TolvanePlugin> reference(nullptr);
    Inspectable<TolvanePlugin> saving(nullptr);
    randomise(reference);
    randomise(saving);
    reference.setProgram(2);
    saving.setProgram(2);
    chunk(saving, false);  // the first save learns the text of every edited program
    saving.setProgram(2);

    const std::vector<float> undisturbed = holdChord(reference, 40, 20, [] {});
    const std::vector<float> saved = holdChord(saving, 40, 20, [&] { chunk(saving, false); });
    EXPECT_EQ(saved, undisturbed) << "a host saving its project must not cut or change the notes";
}

TEST_F(InstrumentChunks, ClosingSavesTheMidiLearnBindingsToTheDefaultFile) {
    pluginGlobals().midiLearnFile = folder.file("tolvane.mcc");
    {
        Inspectable<TolvanePlugin> plugin(nullptr);
        plugin.setMidiLearn(true);
        plugin.learnParameter(5);
        pluginGlobals().midiLearnMap.onController(1);
    }
#ifdef _WIN32
    EXPECT_EQ(programs_test::readAll(folder.file("tolvane.mcc")), "Tolvane::Tolvane;1:5;\r\n\r\n");
#else
    EXPECT_EQ(programs_test::readAll(folder.file("tolvane.mcc")), "Tolvane::Tolvane;1:5;\n\n");
#endif
}

}  // namespace
