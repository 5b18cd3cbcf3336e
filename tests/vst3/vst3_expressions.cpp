// Note expressions from a VST3 host: each note, named by the id its note on
// gave, bent and pressed on its own, as the engine's per-note path plays
// them; ids the processor does not know move nothing; and the controller
// lists the expressions with their values as text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "instrument/ToneAnalysisTestUtil.h"
#include "tolvane/TolvanePlugin.h"
#include "vst3_fixture.h"
#include "vst3/Vst3Strings.h"

namespace {

using vst3test::Instance;

// Length in frames of the stretch whose spectrum is measured. It is counted back from the end of a
// render, so a render must be at least this long.
constexpr size_t kWindow = 16384;
constexpr int kBlock = 256;

// Returns -1 when both renders match exactly, otherwise the index of the first sample that
// differs. When one is a prefix of the other, the shorter length is returned, so 256 samples
// against the same 256 and more gives 256. The comparison has no tolerance.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// Maps semitones to the normalized tuning value, where 0.5 is no bend and the range 0 to 1 spans
// -120 to +120. Two semitones up give 0.5 + 2/240 = 0.50833.
double tuningValue(double semitones) { return 0.5 + semitones / 240.0; }

// Positive when the measured pitch is sharp. A semitone is 100 cents, so the one-cent limit used
// below is a hundredth of a semitone.
double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

struct Bend {
    int key;
    int32_t id;
    double semitones;  ///< 0: no expression sent
};

/// Notes held from frame 0, each with its id on its own channel; the
/// tuning expressions come in the second block. Returns the left channel
/// once the glides have settled.
std::vector<float> playBent(const std::vector<Bend>& notes) {
    Instance vst3;
    vst3.activate();
    for (size_t i = 0; i < notes.size(); ++i)
        vst3.noteWithId(0, notes[i].key, 100, notes[i].id, static_cast<int16_t>(i + 1));
    vst3.process(kBlock);
    // The block already processed has delivered the note-ons, so the ids are in use when the bends
    // arrive at frame 256 + 17 = 273.
    for (const Bend& n : notes)
        if (n.semitones != 0.0) vst3.expression(17, vst3::kTuningTypeID, n.id, tuningValue(n.semitones));
    // (8192 + 16384) / 256 = 96 blocks, 24832 frames with the first one. The window kept starts at
    // frame 8448, which leaves 8175 frames after the bend for the glide to settle.
    const int blocks = static_cast<int>((8192 + kWindow) / kBlock);
    for (int b = 0; b < blocks; ++b) vst3.process(kBlock);
    return std::vector<float>(vst3.left.end() - kWindow, vst3.left.end());
}

double peak(const std::vector<float>& x, double expected) {
    return spectrumtest::peakFrequency(spectrumtest::spectrum(x, 0, kWindow), Instance::kRate, kWindow, expected);
}

// Key 69 is 440 Hz and twelve keys double it, so key 57 gives 220 Hz.
double equalTempered(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// One note bent +2 semitones, and two notes bent apart at once (up and down):
// each lands on its own ratio to the unbent note within a cent.
TEST(Vst3NoteExpression, TuningBendsEachNoteByItsIdWithinACent) {
    struct Case {
        const char* name;
        std::vector<Bend> notes;
    };
    const std::vector<Case> cases = {
        {"one note +2", {{57, 11, 2.0}}},
        {"two notes +2 and -3", {{57, 1, 2.0}, {64, 2, -3.0}}},
        {"one of two bent", {{57, 40, 0.0}, {64, 41, 7.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference keeps the same keys, ids and channels and drops only the bends, so both
        // renders differ in nothing but the expressions.
        std::vector<Bend> plain = c.notes;
        for (Bend& n : plain) n.semitones = 0.0;
        const std::vector<float> unbent = playBent(plain), bent = playBent(c.notes);
        for (const Bend& n : c.notes) {
            // The bend is judged against the pitch measured in the unbent render, not the
            // equal-tempered one, so any detuning of the sound itself cancels out. The tempered
            // pitch only tells the peak search where to look.
            const double base = peak(unbent, equalTempered(n.key));
            ASSERT_GT(base, 0.0) << "key " << n.key;
            // With a base of 220 Hz, +2 semitones expects about 246.94 Hz. A note with 0 semitones
            // expects its own base, which checks that a neighbour's bend leaves it alone.
            const double expected = base * std::pow(2.0, n.semitones / 12.0);
            const double found = peak(bent, expected);
            ASSERT_GT(found, 0.0) << "key " << n.key;
            const double error = cents(found, expected);
            std::printf("[bend] %s: key %d by %+.1f semitones, %.2f Hz -> %.3f Hz, error %+.4f cents\n", c.name,
                        n.key, n.semitones, base, found, error);
            EXPECT_LT(std::fabs(error), 1.0) << "key " << n.key;
        }
    }
}

// Pressure for a note id plays as the engine's own per-note pressure for its
// key and channel (what CLAP's pressure expression reaches), sample for
// sample, with the filter and tremolo set to follow it.
TEST(Vst3NoteExpression, PressurePlaysAsTheEnginesPerNotePressure) {
    // 24 blocks are 6144 frames. The note off falls at 12 * 256 + 100 = 3172, so the comparison
    // also covers nearly 3000 frames after the release.
    constexpr int kBlocks = 24;
    // Both renders take this one list. Without the two pressure depths the pressure would have
    // nothing to move.
    const std::vector<std::pair<int32_t, float>> settings = {{param::kFilterOnOff, 1.0f},
                                                              {param::kTremoloOnOff, 1.0f},
                                                              {param::kPressureCutoff, 1.0f},
                                                              {param::kPressureTremoloDepth, 1.0f}};
    auto vst3Render = [&](bool pressed) {
        Instance vst3;
        vst3.activate();
        for (const auto& [id, value] : settings) vst3.controller->setParamNormalized(id, value);
        for (int b = 0; b < kBlocks; ++b) {
            if (b == 0) vst3.noteWithId(8, 60, 100, 301, 2);
            // Pressure is sent twice, 0.7 at frame 296 and 0.2 at frame 1280, so a fall is
            // compared as well as a rise.
            if (b == 1 && pressed) vst3.expression(40, Vst3PellinBase::kPressureTypeId, 301, 0.7);
            if (b == 5 && pressed) vst3.expression(0, Vst3PellinBase::kPressureTypeId, 301, 0.2);
            // Velocity 0 ends the note, under the id, key and channel that started it.
            if (b == 12) vst3.noteWithId(100, 60, 0, 301, 2);
            vst3.process(kBlock);
        }
        return vst3.left;
    };
    std::vector<float> engine;
    {
        // Declared before the plug-in, so it is destroyed after it and still covers whatever the
        // plug-in does to the globals while closing.
        testsupport::GlobalsSnapshot globals;
        TolvanePlugin vst(nullptr);
        vst.changeSampleRate(Instance::kRate, "test");
        vst.changeBlockSize(Instance::kMaxFrames, "test");
        vst.resumeInstrument("test");
        for (const auto& [id, value] : settings) vst.setParameterValue(id, value, ParameterSource::host);
        for (int b = 0; b < kBlocks; ++b) {
            vst.receiveMidi("test", [&] {
                // Status 0x92 is a note on for zero-based channel 2, the channel the VST3 render
                // passes. Offsets and velocity match too, since a shift of one frame would break
                // the exact comparison.
                if (b == 0) vst.queueMidi(8, 0x92, 60, 100);
                if (b == 1) vst.queueNoteExpression(40, EngineEvent::kPolyPressure, 60, 2, 0.7f);
                if (b == 5) vst.queueNoteExpression(0, EngineEvent::kPolyPressure, 60, 2, 0.2f);
                if (b == 12) vst.queueMidi(100, 0x82, 60, 0);
            });
            std::vector<float> l(kBlock), r(kBlock);
            // Only the left buffer is kept, because the VST3 render returns its left channel.
            float* outs[2] = {l.data(), r.data()};
            vst.render(nullptr, outs, kBlock, 0, 2, InstrumentCore::RenderMode::replace, "test");
            engine.insert(engine.end(), l.begin(), l.end());
        }
    }
    const std::vector<float> pressed = vst3Render(true);
    EXPECT_EQ(firstDifference(engine, pressed), -1);
    // Two silent renders would also compare equal, so the level is checked separately.
    float loudest = 0.0f;
    for (float x : pressed) loudest = std::max(loudest, std::fabs(x));
    EXPECT_GT(loudest, 0.01f) << "the note is heard";
    // If both paths ignored the pressure they would still agree. A third render without it rules
    // that out.
    EXPECT_NE(firstDifference(pressed, vst3Render(false)), -1) << "the pressure is heard";
}

// Expressions that name no note the processor follows change nothing: no
// id, an id no note on gave, the id of a released note whose key started
// again under another id, and a type the instrument does not take.
TEST(Vst3NoteExpression, UnknownIdsAndTypesMoveNothing) {
    struct Case {
        const char* name;
        vst3::NoteExpressionTypeID type;
        int32_t id;
    };
    // The volume row uses id 6, which is sounding, so only the type can be the reason nothing
    // moves. The tuning rows use a type that is taken, so there only the id can be.
    const std::vector<Case> cases = {
        {"no id", vst3::kTuningTypeID, -1},
        {"unknown id", vst3::kTuningTypeID, 999},
        {"released id, key restarted", vst3::kTuningTypeID, 5},
        {"volume (not taken)", vst3::kVolumeTypeID, 6},
        {"no id, pressure", Vst3PellinBase::kPressureTypeId, -1},
    };
    // Key 60 plays as id 5 from frame 0 to 100 and again as id 6 from frame 200. The expression
    // comes at frame 259, when a lookup that still tied id 5 to the key would bend the new note. A
    // null case gives the reference render.
    auto render = [](const Case* c) {
        Instance vst3;
        vst3.activate();
        vst3.noteWithId(0, 60, 100, 5);
        vst3.noteWithId(100, 60, 0, 5);
        vst3.noteWithId(200, 60, 100, 6);
        vst3.process(kBlock);
        if (c) vst3.expression(3, c->type, c->id, c->type == vst3::kTuningTypeID ? tuningValue(5.0) : 1.0);
        for (int b = 0; b < 16; ++b) vst3.process(kBlock);
        return vst3.left;
    };
    const std::vector<float> plain = render(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstDifference(plain, render(&c)), -1);
    }
    // The id the restarted key plays under does bend it.
    const Case live{"live id", vst3::kTuningTypeID, 6};
    // The same bend at the same frame is audible with the right id, so the equalities above do not
    // pass merely because expressions are ignored.
    EXPECT_NE(firstDifference(plain, render(&live)), -1);
}

// Hosts list three expressions on every channel of the event bus, and read
// and type their values as text that turns back into the same value.
TEST(Vst3NoteExpression, ControllerListsTheExpressionsWithTheirTexts) {
    Instance vst3;
    void* object = nullptr;
    // The interface obtained here holds a reference, given back by the release at the end of the
    // test.
    ASSERT_EQ(vst3.component->queryInterface(vst3::INoteExpressionController::iid.bytes, &object), vst3::kResultOk);
    auto* expressions = static_cast<vst3::INoteExpressionController*>(object);
    EXPECT_EQ(expressions->getNoteExpressionCount(0, 0), 3);
    EXPECT_EQ(expressions->getNoteExpressionCount(0, 15), 3);
    // Event bus 0 with channels 0 to 15 is the valid range. Bus 1 and channel 16 are the first
    // values past it and list nothing.
    EXPECT_EQ(expressions->getNoteExpressionCount(1, 0), 0);
    EXPECT_EQ(expressions->getNoteExpressionCount(0, 16), 0);
    vst3::NoteExpressionTypeInfo info{};
    std::vector<vst3::NoteExpressionTypeID> ids;
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(expressions->getNoteExpressionInfo(0, 3, i, info), vst3::kResultOk);
        ids.push_back(info.typeId);
        EXPECT_FALSE(vst3text::toUtf8(info.title, 128).empty());
        EXPECT_EQ(info.valueDesc.minimum, 0.0);
        EXPECT_EQ(info.valueDesc.maximum, 1.0);
        // Tuning rests in the middle of its range and can go either way, hence 0.5 and the bipolar
        // flag. The other two start at 0 and only rise.
        EXPECT_EQ(info.valueDesc.defaultValue, info.typeId == vst3::kTuningTypeID ? 0.5 : 0.0);
        EXPECT_EQ((info.flags & vst3::NoteExpressionTypeInfo::kIsBipolar) != 0, info.typeId == vst3::kTuningTypeID);
    }
    EXPECT_EQ(ids, (std::vector<vst3::NoteExpressionTypeID>{vst3::kTuningTypeID, Vst3PellinBase::kPressureTypeId,
                                                             vst3::kBrightnessTypeID}));
    EXPECT_EQ(expressions->getNoteExpressionInfo(0, 3, 3, info), vst3::kInvalidArgument);
    EXPECT_EQ(expressions->getNoteExpressionInfo(0, 3, -1, info), vst3::kInvalidArgument);

    struct Text {
        vst3::NoteExpressionTypeID type;
        double value;
        const char* shown;
    };
    // 0.5 - 1e-9 is a bend of about -0.00000024 semitones, which plain rounding would show as
    // "-0.00". The text must carry a plus sign instead.
    const std::vector<Text> texts = {
        {vst3::kTuningTypeID, tuningValue(2.0), "+2.00"},  {vst3::kTuningTypeID, 0.0, "-120.00"},
        {vst3::kTuningTypeID, 0.5 - 1e-9, "+0.00"},         {vst3::kTuningTypeID, 1.0, "+120.00"},
        {Vst3PellinBase::kPressureTypeId, 0.25, "25.0"},    {vst3::kBrightnessTypeID, 1.0, "100.0"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.shown);
        vst3::String128 text{};
        ASSERT_EQ(expressions->getNoteExpressionStringByValue(0, 0, t.type, t.value, text), vst3::kResultOk);
        EXPECT_EQ(vst3text::toUtf8(text, 128), t.shown);
        double back = -1.0;
        ASSERT_EQ(expressions->getNoteExpressionValueByString(0, 0, t.type, text, back), vst3::kResultOk);
        // The text is rounded, so the value cannot return exactly. Half of 0.01 semitone is about
        // 0.00002 of the normalized range, well inside the tolerance.
        EXPECT_NEAR(back, t.value, 1e-4);
    }
    struct Typed {
        vst3::NoteExpressionTypeID type;
        const char* text;
        vst3::tresult result;
        double value;
    };
    // Numbers out of range are clamped: 500 semitones would be 2.58 and becomes 1, and -3 percent
    // becomes 0. Text without a number, a foreign unit and "nan" are refused with kResultFalse,
    // while a type the instrument does not take is kInvalidArgument.
    const std::vector<Typed> typed = {
        {vst3::kTuningTypeID, "-1.5 st", vst3::kResultOk, tuningValue(-1.5)},
        {vst3::kTuningTypeID, "7 semitones", vst3::kResultOk, tuningValue(7.0)},
        {vst3::kTuningTypeID, "500", vst3::kResultOk, 1.0},
        {Vst3PellinBase::kPressureTypeId, " 40 %", vst3::kResultOk, 0.4},
        {vst3::kBrightnessTypeID, "-3", vst3::kResultOk, 0.0},
        {vst3::kBrightnessTypeID, "bright", vst3::kResultFalse, 0.0},
        {vst3::kBrightnessTypeID, "", vst3::kResultFalse, 0.0},
        {vst3::kTuningTypeID, "2 dB", vst3::kResultFalse, 0.0},
        {vst3::kTuningTypeID, "nan", vst3::kResultFalse, 0.0},
        {vst3::kVolumeTypeID, "1", vst3::kInvalidArgument, 0.0},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        vst3::String128 text{};
        vst3text::copy(text, 128, t.text);
        double value = -1.0;
        ASSERT_EQ(expressions->getNoteExpressionValueByString(0, 0, t.type, text, value), t.result);
        // The value is compared only on success, so the 0.0 in the refused rows is never checked.
        if (t.result == vst3::kResultOk) {
            EXPECT_NEAR(value, t.value, 1e-9);
        }
    }
    // The gestures of a per-note controller play the three.
    ASSERT_EQ(vst3.component->queryInterface(vst3::INoteExpressionPhysicalUIMapping::iid.bytes, &object),
              vst3::kResultOk);
    auto* gestures = static_cast<vst3::INoteExpressionPhysicalUIMapping*>(object);
    // Gesture 7 stands for one the instrument has no expression for. Its entry starts at 0 and
    // must be overwritten with kInvalidTypeID, while the call as a whole still succeeds.
    vst3::PhysicalUIMap map[4] = {{vst3::kPUIPressure, 0}, {vst3::kPUIXMovement, 0}, {vst3::kPUIYMovement, 0}, {7, 0}};
    vst3::PhysicalUIMapList list{4, map};
    ASSERT_EQ(gestures->getPhysicalUIMapping(0, 9, list), vst3::kResultTrue);
    EXPECT_EQ(map[0].noteExpressionTypeID, Vst3PellinBase::kPressureTypeId);
    EXPECT_EQ(map[1].noteExpressionTypeID, vst3::kTuningTypeID);
    EXPECT_EQ(map[2].noteExpressionTypeID, vst3::kBrightnessTypeID);
    EXPECT_EQ(map[3].noteExpressionTypeID, vst3::kInvalidTypeID);
    EXPECT_EQ(gestures->getPhysicalUIMapping(1, 0, list), vst3::kResultFalse);
    gestures->release();

    vst3::String128 text{};
    EXPECT_EQ(expressions->getNoteExpressionStringByValue(0, 0, vst3::kVolumeTypeID, 0.5, text), vst3::kInvalidArgument);
    // Tuning is a valid type, so the refusal here comes from bus 2 alone.
    EXPECT_EQ(expressions->getNoteExpressionStringByValue(2, 0, vst3::kTuningTypeID, 0.5, text), vst3::kInvalidArgument);
    expressions->release();
}

}  // namespace
