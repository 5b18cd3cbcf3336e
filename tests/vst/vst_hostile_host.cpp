// The whole instrument behind its AEffect record, driven the way careless or
// hostile hosts drive plug-ins: every opcode with missing pointers and odd
// arguments, broken event lists, values outside 0..1 and blocks far longer
// than any the host announced. Nothing may crash, and the sound must stay
// finite afterwards.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tolvane/TolvanePlugin.h"
#include "engine/ParameterTable.h"
#include "support/FakeHost.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Instance {
    FakeHost host;
    TolvanePlugin* plugin = new TolvanePlugin(FakeHost::callback());
    AEffect* e = plugin->getAeffect();
    ~Instance() {
        if (e) e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) {
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    /// Renders `frames` through the host entry; answers whether every sample is finite.
    bool renderFinite(VstInt32 frames, bool replacing = true) {
        std::vector<float> left(static_cast<size_t>(frames), 0.0f), right(static_cast<size_t>(frames), 0.0f);
        float* outs[2] = {left.data(), right.data()};
        (replacing ? e->processReplacing : e->process)(e, nullptr, outs, frames);
        for (VstInt32 i = 0; i < frames; ++i)
            if (!std::isfinite(left[static_cast<size_t>(i)]) || !std::isfinite(right[static_cast<size_t>(i)]))
                return false;
        return true;
    }
    /// Peak of both channels over a block.
    float renderPeak(VstInt32 frames) {
        std::vector<float> left(static_cast<size_t>(frames), 0.0f), right(static_cast<size_t>(frames), 0.0f);
        float* outs[2] = {left.data(), right.data()};
        e->processReplacing(e, nullptr, outs, frames);
        float peak = 0.0f;
        for (VstInt32 i = 0; i < frames; ++i)
            peak = std::max({peak, std::fabs(left[static_cast<size_t>(i)]), std::fabs(right[static_cast<size_t>(i)])});
        return peak;
    }
    void play(int note, int velocity, VstInt32 delta = 0) {
        MidiEventList list;
        list.add(delta, 0x90, note, velocity);
        dispatch(effProcessEvents, 0, 0, list.get());
    }
};

// Opcodes whose pointer argument is a text buffer the plug-in fills or reads.
bool takesTextBuffer(VstInt32 opcode) {
    switch (opcode) {
        case effSetProgramName: case effGetProgramName: case effGetParamLabel: case effGetParamDisplay:
        case effGetParamName: case effString2Parameter: case effGetProgramNameIndexed: case effGetEffectName:
        case effGetErrorText: case effGetVendorString: case effGetProductString: case effCanDo:
        case effShellGetNextPlugin:
            return true;
        default:
            return false;
    }
}

TEST(VstHostileHost, EveryOpcodeWithMissingPointersAndOddArgumentsIsAnsweredSafely) {
    Instance inst;
    const VstInt32 indexes[] = {INT_MIN, -1, 0, 36, 37, 63, 64, INT_MAX};
    const VstIntPtr values[] = {std::numeric_limits<VstIntPtr>::min(), -1, 0, 1, 64,
                                std::numeric_limits<VstIntPtr>::max()};
    const float opts[] = {kNaN, -kInf, -1.0f, 0.0f, 1.0f, 1.0e30f};
    for (VstInt32 opcode = 0; opcode < 100; ++opcode) {
        // effClose ends the instance; effEditOpen with a real parent belongs to the editor's tests.
        if (opcode == effClose || opcode == effEditOpen) continue;
        for (VstInt32 index : indexes)
            for (VstIntPtr value : values)
                for (float opt : opts) {
                    SCOPED_TRACE(testing::Message() << "opcode " << opcode << " index " << index << " value " << value);
                    inst.dispatch(opcode, index, value, nullptr, opt);
                    if (takesTextBuffer(opcode)) {
                        char buffer[256];
                        std::memset(buffer, 0, sizeof buffer);
                        std::memcpy(buffer, "receiveVstEvents", 17);
                        inst.dispatch(opcode, index, value, buffer, opt);
                        EXPECT_NE(std::memchr(buffer, 0, sizeof buffer), nullptr);
                    }
                }
    }
    // Still an instrument: program and parameter counts unchanged, a note sounds.
    EXPECT_EQ(inst.e->numPrograms, 64);
    EXPECT_EQ(inst.e->numParams, param::kParameterCount);
    EXPECT_TRUE(inst.renderFinite(512));
}

TEST(VstHostileHost, UnknownEditorRequestsWithoutAWindowAnswerZero) {
    Instance inst;
    ERect* rect = nullptr;
    EXPECT_EQ(inst.dispatch(effEditGetRect, 0, 0, &rect), 1) << "the editor knows its size before it opens";
    for (VstInt32 opcode : {effEditClose, effEditIdle, effEditKeyDown, effEditKeyUp, effEditDraw, effEditMouse,
                            effEditKey, effEditTop, effEditSleep})
        EXPECT_EQ(inst.dispatch(opcode, 'a', 1, nullptr, 8.0f), 0) << opcode;
}

TEST(VstHostileHost, BrokenEventListsAreSkippedOrBounded) {
    Instance inst;
    // A negative count and a list whose entries are missing.
    VstEvents empty{};
    empty.numEvents = -5;
    EXPECT_EQ(inst.dispatch(effProcessEvents, 0, 0, &empty), 1);
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[3];
    } holes{3, 0, {nullptr, nullptr, nullptr}};
    EXPECT_EQ(inst.dispatch(effProcessEvents, 0, 0, &holes), 1);

    // Offsets far past the block, negative ones, and every status byte.
    MidiEventList list;
    list.add(INT_MAX, 0x90, 60, 127).add(INT_MIN, 0x90, 64, 127).add(-1, 0x80, 60, 0);
    for (int status = 0; status < 256; ++status) list.add(0, status, 0xFF, 0xFF);
    EXPECT_EQ(inst.dispatch(effProcessEvents, 0, 0, list.get()), 1);
    EXPECT_TRUE(inst.renderFinite(256));
}

TEST(VstHostileHost, BlocksLongerThanTheEngineBuffersAreRenderedWhole) {
    Instance inst;
    inst.dispatch(effSetBlockSize, 0, 64);
    inst.dispatch(effMainsChanged, 0, 1);
    // A note at the very end of a block longer than 16384 frames, and a
    // one-frame block after it.
    for (VstInt32 frames : {16383, 16384, 16385, 100000, 1}) {
        SCOPED_TRACE(frames);
        inst.play(60, 100, frames - 1);
        std::vector<float> left(static_cast<size_t>(frames), 7.0f), right(static_cast<size_t>(frames), 7.0f);
        float* outs[2] = {left.data(), right.data()};
        inst.e->processReplacing(inst.e, nullptr, outs, frames);
        for (VstInt32 i = 0; i < frames; ++i) {
            ASSERT_TRUE(std::isfinite(left[static_cast<size_t>(i)])) << i;
            ASSERT_NE(left[static_cast<size_t>(i)], 7.0f) << "frame " << i << " not written";
            ASSERT_NE(right[static_cast<size_t>(i)], 7.0f) << "frame " << i << " not written";
        }
    }
}

TEST(VstHostileHost, AnEventBeyondTheEngineBufferInALongBlockSoundsAtItsOwnFrame) {
    Instance inst;
    inst.dispatch(effMainsChanged, 0, 1);
    constexpr VstInt32 kFrames = 40000, kNoteAt = 33000;  // in the third engine-sized piece
    inst.play(60, 120, kNoteAt);
    std::vector<float> left(kFrames, 0.0f), right(kFrames, 0.0f);
    float* outs[2] = {left.data(), right.data()};
    inst.e->processReplacing(inst.e, nullptr, outs, kFrames);
    VstInt32 first = -1;
    for (VstInt32 i = 0; i < kFrames && first < 0; ++i)
        if (std::fabs(left[static_cast<size_t>(i)]) > 1.0e-4f) first = i;  // above the anti-denormal floor
    EXPECT_GE(first, kNoteAt) << "nothing sounds before the note's frame";
    EXPECT_LT(first, kNoteAt + 16) << "the note starts at its own frame";
    float peak = 0.0f;
    for (float v : left) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
}

TEST(VstHostileHost, ValuesOutsideTheirRangesLeaveTheSoundFinite) {
    Instance inst;
    // Parameter values a broken automation lane may send.
    const float values[] = {kNaN, kInf, -kInf, -1.0e30f, 1.0e30f, -0.5f, 1.5f};
    for (VstInt32 i = 0; i < param::kParameterCount; ++i)
        for (float v : values) inst.e->setParameter(inst.e, i, v);
    for (VstInt32 i = 0; i < param::kParameterCount; ++i) {
        const float v = inst.e->getParameter(inst.e, i);
        EXPECT_TRUE(std::isfinite(v)) << "parameter " << i;
    }
    // Sample rates no host runs at are ignored, also while a note sounds.
    inst.dispatch(effMainsChanged, 0, 1);
    inst.play(48, 127);
    uint32_t tinyBits = 0x0000000A;  // a subnormal rate
    float tiny;
    std::memcpy(&tiny, &tinyBits, sizeof tiny);
    for (float rate : {tiny, 0.0f, -44100.0f, kNaN, kInf, 1.0f, 999.0f, 1.0e9f}) {
        SCOPED_TRACE(rate);
        inst.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        inst.dispatch(effSetBlockSizeAndSampleRate, 0, 512, nullptr, rate);
        EXPECT_EQ(inst.plugin->getEngine().sampleRate, 44100.0);
        EXPECT_TRUE(inst.renderFinite(512));
    }
    inst.dispatch(effSetSampleRate, 0, 0, nullptr, 1000.0f);
    EXPECT_EQ(inst.plugin->getEngine().sampleRate, 1000.0);
    EXPECT_TRUE(inst.renderFinite(512));
    // Block sizes no host should send.
    for (VstIntPtr size : {VstIntPtr{0}, VstIntPtr{-1}, VstIntPtr{INT_MAX}}) inst.dispatch(effSetBlockSize, 0, size);
    inst.dispatch(effSetBlockSizeAndSampleRate, 0, -1, nullptr, kNaN);
    inst.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    inst.dispatch(effMainsChanged, 0, 1);
    inst.play(60, 127);
    EXPECT_TRUE(inst.renderFinite(4096));
    EXPECT_TRUE(inst.renderFinite(4096, false));
}

TEST(VstHostileHost, OddChunksAndProgramNumbersKeepTheInstancePlaying) {
    Instance inst;
    inst.dispatch(effMainsChanged, 0, 1);
    inst.play(60, 110);
    ASSERT_GT(inst.renderPeak(2048), 0.0f);

    for (VstIntPtr program : {VstIntPtr{-1}, VstIntPtr{64}, VstIntPtr{INT_MAX}, VstIntPtr{INT_MIN}}) {
        inst.dispatch(effSetProgram, 0, program);
        const VstIntPtr current = inst.dispatch(effGetProgram);
        EXPECT_GE(current, 0);
        EXPECT_LT(current, 64);
    }
    // A chunk of noise and one of a single byte, as bank and as program.
    std::vector<char> noise(4096);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (VstInt32 isPreset : {0, 1}) {
        inst.dispatch(effSetChunk, isPreset, static_cast<VstIntPtr>(noise.size()), noise.data());
        inst.dispatch(effSetChunk, isPreset, 1, noise.data());
        void* data = nullptr;
        const VstIntPtr size = inst.dispatch(effGetChunk, isPreset, 0, &data);
        if (size > 0) {
            EXPECT_NE(data, nullptr);
        }
    }
    inst.dispatch(effSetProgram, 0, 0);
    inst.play(62, 110);
    EXPECT_TRUE(inst.renderFinite(2048));
}

}  // namespace
