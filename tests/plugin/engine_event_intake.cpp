// The engine base as the shell uses it: event intake bounds and the defaults.
#include <gtest/gtest.h>

#include "engine/PellinBase.h"
#include "instrument/Varuzi.h"

namespace {

// A frame is clamped to 0 at the low end and to the engine's own limit at the high end, not to the
// 256 frames of the block. Frame 5000 therefore becomes 4095 in the base engine, whose maxFrames
// is 4096, but passes unchanged through Varuzi, which stops at 16383.
TEST(EngineEventIntake, FramesAreBoundedByEachEnginesLimitAndQueuesAppend) {
    PellinBase base;
    Varuzi varuzi;
    struct Case {
        PellinBase* engine;
        int32_t frame, queued;
    } cases[] = {{&base, 5000, 4095}, {&base, 4095, 4095}, {&base, -8, 0}, {&varuzi, 5000, 5000},
                 {&varuzi, 20000, 16383}, {&varuzi, -1, 0}};
    for (const Case& c : cases) {
        // Intake appends, so the queue must be emptied or the size check below would count earlier
        // cases.
        c.engine->eventQueue.clear();
        EngineEventList events = {{c.frame, EngineEvent::kNote, 60, 0.5f, 1.0f}};
        c.engine->processEvents(events, 256);
        ASSERT_EQ(c.engine->eventQueue.size(), 1u);
        EXPECT_EQ(c.engine->eventQueue[0].frame, c.queued) << c.frame;
        EXPECT_EQ(events[0].frame, c.queued) << "the caller's record is clamped too";
    }
    EngineEventList none;
    base.processEvents(none, 256);
    // The one event left is from the last base case, frame -8; an empty list neither adds to the
    // queue nor clears it.
    EXPECT_EQ(base.eventQueue.size(), 1u);
    EngineEventList more = {{8, EngineEvent::kController, 1, 1.0f, 0.0f}};
    base.processEvents(more, 256);
    ASSERT_EQ(base.eventQueue.size(), 2u);
    EXPECT_EQ(base.eventQueue[1].kind, EngineEvent::kController);
}

TEST(EngineEventIntake, BaseEngineAnswersHarmlessDefaults) {
    PellinBase base;
    // Negative and large indices must be answered like any other, without a failure.
    for (int32_t i : {-1, 0, 36, 1000}) {
        EXPECT_EQ(base.getParameter(i), 0.0f);
        EXPECT_EQ(base.getParameterName(i), "");
        EXPECT_EQ(base.getParameterLabel(i), "");
        EXPECT_EQ(base.getParameterDisplay(i), "");
    }
    ASSERT_NE(base.getGuiDescription(0), nullptr);
    EXPECT_TRUE(base.getGuiDescription(3)->empty());
    EXPECT_EQ(base.getMidiLearnKey(0), "");
    EXPECT_EQ(base.getModuleClipboardSlot(2), 1);
    EXPECT_EQ(base.sampleRate, 44100.0);
    EXPECT_EQ(base.blockSize, 256);
    EXPECT_EQ(base.maxFrames, 4096);
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_TRUE(base.useSse) << "every processor these builds run on has SSE";
#endif
}

}  // namespace
