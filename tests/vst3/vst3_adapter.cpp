// The VST3 instrument as a host drives it through its interfaces: the
// factory and the module info, parameters by the table's identities,
// automation on its frame, MIDI controllers through the MIDI mapping playing
// as the VST 2 library plays them, and the state shared with the VST 2 bank
// chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ParameterTable.h"
#include "tolvane/TolvanePlugin.h"
#include "tolvane/TolvaneVst3.h"
#include "tolvane/entry/vst3_main.cpp"
#include "vst3_fixture.h"
#include "vst3/Vst3Strings.h"

namespace {

using vst3test::Instance;

long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

TEST(Vst3Factory, OneInstrumentClassAndModuleInfoThatNamesTheVst2Class) {
    vst3::IPluginFactory* factory = GetPluginFactory();
    ASSERT_EQ(factory->countClasses(), 1);
    vst3::PClassInfo2 info{};
    void* object = nullptr;
    ASSERT_EQ(factory->queryInterface(vst3::IPluginFactory2::iid.bytes, &object), vst3::kResultOk);
    ASSERT_EQ(static_cast<vst3::IPluginFactory2*>(object)->getClassInfo2(0, &info), vst3::kResultOk);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.subCategories, "Instrument|Synth");
    EXPECT_EQ(factory->getClassInfo(1, reinterpret_cast<vst3::PClassInfo*>(&info)), vst3::kInvalidArgument);
    char other[16] = {1};
    EXPECT_EQ(factory->createInstance(other, vst3::IComponent::iid.bytes, &object), vst3::kNoInterface);
    EXPECT_EQ(object, nullptr);

    // "VST", the VST 2 unique id 'Tqvl', then "tolvane" and two zero bytes.
    uint32_t replaced[4];
    TolvaneVst3::replacedClassWords(replaced);
    EXPECT_EQ(vst3entry::uidText(replaced), "5653545471766C746F6C76616E650000");
    const std::string json = vst3entry::moduleInfo(TolvaneVst3::product(), replaced);
    const std::string cid = vst3entry::uidText(TolvaneVst3::product().classWords);
    EXPECT_NE(json.find("\"New\": \"" + cid + "\""), std::string::npos);
    EXPECT_NE(json.find("\"CID\": \"" + cid + "\""), std::string::npos);
    EXPECT_NE(json.find("\"Old\": [\"5653545471766C746F6C76616E650000\"]"), std::string::npos);
    // The class id the factory serves is the module info's, in this system's byte order.
    const vst3::Uid served = vst3::Uid::fromWords(TolvaneVst3::product().classWords[0], TolvaneVst3::product().classWords[1],
                                                  TolvaneVst3::product().classWords[2], TolvaneVst3::product().classWords[3]);
    EXPECT_TRUE(served.is(info.cid));
}

TEST(Vst3Parameters, TableRowsByIdentityThenProgramsThenHiddenControllers) {
    Instance vst3;
    const int32_t table = param::kParameterCount;
    ASSERT_EQ(vst3.controller->getParameterCount(), table + 1 + Vst3PellinBase::kControllerCount);
    for (int32_t i = 0; i < table; ++i) {
        SCOPED_TRACE(i);
        const ParameterInfo& row = param::info(static_cast<param::Id>(i));
        vst3::ParameterInfo info{};
        ASSERT_EQ(vst3.controller->getParameterInfo(i, info), vst3::kResultOk);
        EXPECT_EQ(info.id, static_cast<vst3::ParamID>(i));
        EXPECT_EQ(vst3text::toUtf8(info.title, 128), row.longName);
        EXPECT_EQ(vst3text::toUtf8(info.units, 128), row.hostUnit);
        EXPECT_EQ(info.stepCount, row.isInteger ? static_cast<int32_t>(std::lround(row.maxValue - row.minValue)) : 0);
        EXPECT_TRUE(info.flags & vst3::ParameterInfo::kCanAutomate);
        EXPECT_GE(info.defaultNormalizedValue, 0.0);
        EXPECT_LE(info.defaultNormalizedValue, 1.0);
        // Every value's text reads back as a value with the same text.
        for (double v : {0.0, 0.37, 1.0}) {
            vst3::String128 text{}, again{};
            ASSERT_EQ(vst3.controller->getParamStringByValue(info.id, v, text), vst3::kResultOk);
            double back = -1.0;
            ASSERT_EQ(vst3.controller->getParamValueByString(info.id, text, back), vst3::kResultOk);
            ASSERT_EQ(vst3.controller->getParamStringByValue(info.id, back, again), vst3::kResultOk);
            EXPECT_EQ(vst3text::toUtf8(again, 128), vst3text::toUtf8(text, 128));
        }
    }
    vst3::ParameterInfo program{};
    ASSERT_EQ(vst3.controller->getParameterInfo(table, program), vst3::kResultOk);
    EXPECT_TRUE(program.flags & vst3::ParameterInfo::kIsProgramChange);
    EXPECT_EQ(program.stepCount, 63);
    ASSERT_EQ(vst3.controller->setParamNormalized(program.id, 5.0 / 63.0), vst3::kResultOk);
    EXPECT_EQ(vst3.core().currentProgram(), 5);
    vst3::ParameterInfo last{};
    ASSERT_EQ(vst3.controller->getParameterInfo(vst3.controller->getParameterCount() - 1, last), vst3::kResultOk);
    EXPECT_TRUE(last.flags & vst3::ParameterInfo::kIsHidden);
    EXPECT_EQ(vst3.controller->getParameterInfo(vst3.controller->getParameterCount(), last), vst3::kInvalidArgument);
}

// A change in the block's queue acts from its own frame: the render equals
// the one without it up to that frame and differs there.
TEST(Vst3Automation, ChangeLandsOnItsFrame) {
    constexpr int kBlock = 256;
    auto render = [&](int changeAt) {
        Instance vst3;
        vst3.activate();
        vst3.note(0, 60, 100);
        vst3.process(kBlock);
        vst3.process(kBlock);
        if (changeAt >= 0) vst3.changes.add(param::kGain, changeAt, 0.0);
        vst3.process(kBlock);
        return vst3.left;
    };
    const std::vector<float> reference = render(-1);
    for (int frame : {0, 1, 17, kBlock - 1}) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(firstDifference(reference, render(frame)), static_cast<long>(2 * kBlock) + frame);
    }
}

// The sustain pedal, the mod wheel and a MIDI-learned controller reach the
// engine through the MIDI mapping as the VST 2 library gets them as MIDI:
// the same samples, and each of them changes the sound.
TEST(Vst3Midi, MappedControllersPlayAsVst2Midi) {
    struct Step {
        int block, offset, status, data1, data2;
    };
    // Controller 21 arrives first while the cutoff is armed, which binds it.
    const std::vector<Step> phrase = {{0, 8, 0x90, 60, 100}, {0, 20, 0xB0, 21, 10}, {0, 40, 0xB0, 64, 127},
                                      {1, 12, 0x80, 60, 0},  {1, 100, 0xB0, 1, 90},  {2, 0, 0x90, 64, 90},
                                      {2, 60, 0xB0, 21, 120}, {3, 4, 0xB0, 64, 0},   {3, 200, 0x80, 64, 0}};
    constexpr int kBlocks = 8, kBlock = 256;
    // The filter and the tremolo on, the wheel on the tremolo depth: each controller is heard.
    const std::vector<std::pair<int32_t, float>> settings = {
        {param::kFilterOnOff, 1.0f}, {param::kTremoloOnOff, 1.0f}, {param::kWheelLfoDepth, 1.0f}};
    auto vst3Render = [&](int without) {
        Instance vst3;
        vst3.core().setMidiLearn(true);
        vst3.core().learnParameter(param::kCutoff);
        vst3.activate();
        for (const auto& [id, value] : settings) vst3.controller->setParamNormalized(id, value);
        for (int b = 0; b < kBlocks; ++b) {
            for (size_t i = 0; i < phrase.size(); ++i) {
                const Step& s = phrase[i];
                if (s.block != b || static_cast<int>(i) == without) continue;
                if ((s.status & 0xF0) == 0xB0)
                    vst3.controllerChange(s.offset, static_cast<int16_t>(s.data1), s.data2);
                else
                    vst3.note(s.offset, s.data1, (s.status & 0xF0) == 0x90 ? s.data2 : 0);
            }
            vst3.process(kBlock);
            if (b == 0) vst3.core().setMidiLearn(false);
        }
        EXPECT_EQ(vst3.core().getLearnedController(param::kCutoff), 21);
        vst3.core().forgetParameter(param::kCutoff);
        return vst3.left;
    };
    std::vector<float> vst2;
    {
        testsupport::GlobalsSnapshot globals;
        TolvanePlugin vst(nullptr);
        vst.setMidiLearn(true);
        vst.learnParameter(param::kCutoff);
        vst.changeSampleRate(Instance::kRate, "test");
        vst.changeBlockSize(Instance::kMaxFrames, "test");
        vst.resumeInstrument("test");
        for (const auto& [id, value] : settings) vst.setParameterValue(id, value, ParameterSource::host);
        for (int b = 0; b < kBlocks; ++b) {
            vst.receiveMidi("test", [&] {
                for (const Step& s : phrase)
                    if (s.block == b) vst.queueMidi(s.offset, s.status, s.data1, s.data2);
            });
            std::vector<float> l(kBlock), r(kBlock);
            float* outs[2] = {l.data(), r.data()};
            vst.render(nullptr, outs, kBlock, 0, 2, InstrumentCore::RenderMode::replace, "test");
            vst2.insert(vst2.end(), l.begin(), l.end());
            if (b == 0) vst.setMidiLearn(false);
        }
        vst.forgetParameter(param::kCutoff);
    }
    const std::vector<float> all = vst3Render(-1);
    EXPECT_EQ(firstDifference(vst2, all), -1);
    // Without the pedal, the mod wheel or the learned controller the sound differs.
    for (int leftOut : {2, 4, 6}) {
        SCOPED_TRACE(leftOut);
        EXPECT_NE(firstDifference(all, vst3Render(leftOut)), -1);
    }
}

// Instances in one process keep their own programs and rates: two played
// side by side, each with its program chosen before its rate, sound as each
// played alone.
TEST(Vst3Instances, SideBySideEachPlaysAsAlone) {
    auto play = [](Instance& vst3, int program, double rate) {
        vst3::ParameterInfo info{};
        ASSERT_EQ(vst3.controller->getParameterInfo(param::kParameterCount, info), vst3::kResultOk);
        vst3.controller->setParamNormalized(info.id, program / 63.0);
        vst3.activate(rate);
    };
    auto block = [](Instance& vst3, int b) {
        if (b == 0) vst3.note(3, 64, 100);
        vst3.process(300);
    };
    std::vector<float> alone[2];
    const int programs[2] = {5, 12};
    const double rates[2] = {48000.0, 96000.0};
    for (int i = 0; i < 2; ++i) {
        Instance vst3;
        play(vst3, programs[i], rates[i]);
        for (int b = 0; b < 6; ++b) block(vst3, b);
        alone[i] = vst3.left;
    }
    Instance first, second;
    play(first, programs[0], rates[0]);
    play(second, programs[1], rates[1]);
    for (int b = 0; b < 6; ++b) {
        block(first, b);
        block(second, b);
    }
    EXPECT_EQ(firstDifference(alone[0], first.left), -1);
    EXPECT_EQ(firstDifference(alone[1], second.left), -1);
    EXPECT_NE(firstDifference(alone[0], alone[1]), -1) << "the two setups sound different";
}

// The state is the bank chunk after a version line. A VST 2 bank chunk given
// to setState restores every program, and the state's chunk loads back into
// the VST 2 library as the same bytes.
TEST(Vst3State, TakesTheVst2BankChunkWithEveryProgram) {
    const std::string header = TolvaneVst3::kStateHeader;
    std::string vstChunk;
    std::vector<std::string> names;
    std::vector<std::vector<float>> values;
    {
        testsupport::GlobalsSnapshot globals;
        TolvanePlugin vst(nullptr);
        for (int p = 0; p < tolvane::kNumPrograms; p += 9) {
            vst.setProgram(p);
            vst.setParameter(param::kGain, 0.01f * p);
            vst.setParameter(param::kDrive, 0.61f);
            vst.setProgramName(const_cast<char*>(("Moved " + std::to_string(p)).c_str()));
        }
        vst.setProgram(5);
        vstChunk = vst.saveChunk(false);
        for (int p = 0; p < tolvane::kNumPrograms; ++p) {
            vst.setProgram(p);
            names.push_back(vst.programName(p));
            std::vector<float> v;
            for (int i = 0; i < param::kParameterCount; ++i) v.push_back(vst.parameterValue(i));
            values.push_back(v);
        }
    }
    std::string state;
    {
        Instance vst3;
        ASSERT_EQ(vst3.restore(vstChunk), vst3::kResultOk);
        state = vst3.state();
        void* object = nullptr;
        ASSERT_EQ(vst3.component->queryInterface(vst3::IUnitInfo::iid.bytes, &object), vst3::kResultOk);
        auto* units = static_cast<vst3::IUnitInfo*>(object);
        vst3::ParameterInfo program{};
        ASSERT_EQ(vst3.controller->getParameterInfo(param::kParameterCount, program), vst3::kResultOk);
        for (int p = 0; p < tolvane::kNumPrograms; ++p) {
            SCOPED_TRACE(p);
            vst3::String128 name{};
            ASSERT_EQ(units->getProgramName(Vst3PellinBase::kProgramListId, p, name), vst3::kResultOk);
            EXPECT_EQ(vst3text::toUtf8(name, 128), names[static_cast<size_t>(p)]);
            vst3.controller->setParamNormalized(program.id, p / 63.0);
            for (int i = 0; i < param::kParameterCount; ++i)
                EXPECT_EQ(static_cast<float>(vst3.controller->getParamNormalized(i)), values[static_cast<size_t>(p)][static_cast<size_t>(i)]);
        }
        units->release();
    }
    ASSERT_EQ(state.compare(0, header.size(), header), 0);
    EXPECT_EQ(state.substr(header.size()), vstChunk);
    {
        Instance vst3;
        ASSERT_EQ(vst3.restore(state, 7), vst3::kResultOk);
        EXPECT_EQ(vst3.state(), state);
    }
    {
        testsupport::GlobalsSnapshot globals;
        TolvanePlugin vst(nullptr);
        const std::string chunk = state.substr(header.size());
        ASSERT_EQ(vst.restoreChunk(chunk.data(), static_cast<int32_t>(chunk.size()), false), 1);
        EXPECT_EQ(vst.saveChunk(false), vstChunk);
    }
}

TEST(Vst3State, RefusesWhatItCannotRead) {
    Instance vst3;
    const std::string before = vst3.state();
    const std::string later = "VST3STATE 2\n" + before.substr(std::string(TolvaneVst3::kStateHeader).size());
    for (const std::string& bad : {std::string(), later, std::string(TolvaneVst3::kStateHeader)}) {
        EXPECT_EQ(vst3.restore(bad), vst3::kResultFalse);
        EXPECT_EQ(vst3.state(), before) << "a refused state changes nothing";
    }
    EXPECT_EQ(vst3.component->setState(nullptr), vst3::kInvalidArgument);
}

}  // namespace
