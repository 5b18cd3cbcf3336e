// The player's real-time path without a device: MIDI from several queues
// placed at the frames where it arrived, blocks longer than the engine's
// buffers, the device's channel count, and the figures it keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "tools/play/PlayEngine.h"

namespace {

/// A plug-in that records what it is sent and plays constant levels.
struct FakePlugin {
    // Callbacks find their way back through effect.object, which the constructor points at this
    // very object. A copy would still report into the original, so each test keeps its fake in
    // place while the engine uses it.
    AEffect effect{};
    struct Received {
        int block;  ///< processReplacing calls before it
        int delta;
        uint8_t bytes[3];
    };
    std::vector<Received> events;
    std::vector<int> blockSizes;
    bool poison = false;

    FakePlugin() {
        effect.magic = kEffectMagic;
        effect.numOutputs = 2;
        effect.object = this;
        effect.dispatcher = &dispatch;
        effect.processReplacing = &process;
    }
    static FakePlugin* of(AEffect* e) { return static_cast<FakePlugin*>(e->object); }
    static VstIntPtr VSTCALLBACK dispatch(AEffect* e, VstInt32 op, VstInt32, VstIntPtr, void* ptr, float) {
        if (op == effProcessEvents) {
            const VstEvents* list = static_cast<const VstEvents*>(ptr);
            for (int i = 0; i < list->numEvents; ++i) {
                const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(list->events[i]);
                // The fields are copied out, so the record does not depend on the engine's event
                // list after the call. With no block processed yet, block is 0; an event sent
                // between the first and second process calls gets 1.
                of(e)->events.push_back({int(of(e)->blockSizes.size()), m->deltaFrames,
                                         {uint8_t(m->midiData[0]), uint8_t(m->midiData[1]), uint8_t(m->midiData[2])}});
            }
        }
        return 0;
    }
    static void VSTCALLBACK process(AEffect* e, float**, float** out, VstInt32 frames) {
        of(e)->blockSizes.push_back(frames);
        for (int i = 0; i < frames; ++i) {
            out[0][i] = 0.25f;
            // Poison spoils the right channel alone; the left keeps its 0.25.
            out[1][i] = of(e)->poison ? NAN : -0.5f;
        }
    }
};

constexpr double kRate = 50000.0;  // 20 000 ns a frame: ages in whole frames
constexpr int64_t kNow = 1000000000;

// Builds a three-byte message stamped framesAgo frames before kNow. One frame is 20 000 ns, so
// at(28, ...) lies 560 000 ns back, and a negative age lies in the future.
TimedMidi at(double framesAgo, uint8_t status, uint8_t data1, uint8_t data2 = 100) {
    TimedMidi m;
    m.nanos = kNow - int64_t(std::llround(framesAgo * 1e9 / kRate));
    m.data[0] = status;
    m.data[1] = data1;
    m.data[2] = data2;
    m.size = 3;
    return m;
}

}  // namespace

TEST(PlayEngine, ArrivalTimesBecomeFrameOffsetsOneBlockLater) {
    struct Case {
        double age;  ///< frames before the block's callback
        // The expected offset is 128 minus the age, held within 0 to 127. Age 28 gives 100; age 0
        // would give 128, one past the block, so it becomes 127; age 5000 is long overdue and
        // lands on 0.
        int offset;
    } cases[] = {{0, 127}, {0.5, 127}, {1, 127}, {28, 100}, {127, 1}, {128, 0}, {5000, 0}};
    for (const Case& c : cases) {
        FakePlugin fake;
        PlayEngine engine(&fake.effect);
        engine.start(kRate, 128);
        const int source = engine.claimSource();
        ASSERT_TRUE(engine.push(source, at(c.age, 0x90, 60)));
        std::vector<float> out(256);
        engine.render(out.data(), 128, 2, kNow, false);
        // Must be an ASSERT, since the next line indexes the first event.
        ASSERT_EQ(fake.events.size(), 1u) << "age " << c.age;
        EXPECT_EQ(fake.events[0].delta, c.offset) << "age " << c.age;
    }
}

TEST(PlayEngine, MessagesFromSeveralSourcesArriveInTimeOrderAndLaterOnesWait) {
    FakePlugin fake;
    PlayEngine engine(&fake.effect);
    engine.start(kRate, 128);
    const int a = engine.claimSource(), b = engine.claimSource();
    ASSERT_NE(a, b);
    engine.push(a, at(50, 0x90, 60));
    engine.push(a, at(50, 0x80, 60, 0));  // same moment: stays after its note-on
    // Pushed last but 50 frames older than the two from a, so it has to come out first, at 128 -
    // 100 = 28.
    engine.push(b, at(100, 0x90, 64));
    engine.push(b, at(-10, 0x90, 67));  // after the callback began: next block
    std::vector<float> out(256);
    engine.render(out.data(), 128, 2, kNow, false);
    ASSERT_EQ(fake.events.size(), 3u);
    EXPECT_EQ(fake.events[0].bytes[1], 64);
    EXPECT_EQ(fake.events[0].delta, 28);
    EXPECT_EQ(fake.events[1].bytes[0], 0x90);
    EXPECT_EQ(fake.events[2].bytes[0], 0x80);
    EXPECT_EQ(fake.events[2].delta, 78);
    // The second callback comes exactly one block later, 128 * 20 000 = 2 560 000 ns.
    engine.render(out.data(), 128, 2, kNow + int64_t(128 * 1e9 / kRate), false);
    ASSERT_EQ(fake.events.size(), 4u);
    EXPECT_EQ(fake.events[3].bytes[1], 67);
    EXPECT_EQ(fake.events[3].delta, 10);  // 118 frames before the second block
    // The count runs across blocks: three from the first and one from the second.
    EXPECT_EQ(engine.eventsDelivered(), 4);
}

TEST(PlayEngine, LongDeviceBlocksRenderInPiecesWithEventsInTheirPiece) {
    FakePlugin fake;
    PlayEngine engine(&fake.effect);
    engine.start(kRate, 5000);
    engine.push(engine.claimSource(), at(100, 0x90, 60));  // frame 4900
    std::vector<float> out(5000 * 2);
    engine.render(out.data(), 5000, 2, kNow, false);
    // The device block is split at kChunkFrames, and the second piece takes the remainder.
    ASSERT_EQ(fake.blockSizes, (std::vector<int>{PlayEngine::kChunkFrames, 5000 - PlayEngine::kChunkFrames}));
    ASSERT_EQ(fake.events.size(), 1u);
    EXPECT_EQ(fake.events[0].block, 1);
    // The offset counts from the start of the piece, not of the device block, because the plug-in
    // sees each piece as a block of its own.
    EXPECT_EQ(fake.events[0].delta, 4900 - PlayEngine::kChunkFrames);
}

TEST(PlayEngine, OutputFollowsTheDeviceChannelsAndKeepsPeaks) {
    for (int channels : {1, 2, 3}) {
        FakePlugin fake;
        PlayEngine engine(&fake.effect);
        engine.start(kRate, 64);
        // Prefilled with 9 so that a sample the engine leaves unwritten fails the comparisons
        // below.
        std::vector<float> out(size_t(64 * channels), 9.0f);
        engine.render(out.data(), 64, channels, kNow, false);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(out[size_t(i * channels)], 0.25f);
            if (channels > 1) {
                EXPECT_EQ(out[size_t(i * channels + 1)], -0.5f);
            }
            if (channels > 2) {
                EXPECT_EQ(out[size_t(i * channels + 2)], 0.0f);
            }
        }
        EXPECT_EQ(engine.takePeak(0), 0.25f);
        // Peaks are magnitudes, so -0.5 reads as 0.5. With one device channel the plug-in's right
        // output is not played and its peak stays 0.
        EXPECT_EQ(engine.takePeak(1), channels > 1 ? 0.5f : 0.0f);
        EXPECT_EQ(engine.takePeak(0), 0.0f) << "a peak is handed over once";
    }
    // Samples that are not numbers never reach the device.
    FakePlugin fake;
    fake.poison = true;
    PlayEngine engine(&fake.effect);
    engine.start(kRate, 32);
    std::vector<float> out(64, 9.0f);
    // The last argument reports an xrun for this callback, which the count below picks up.
    engine.render(out.data(), 32, 2, kNow, true);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[size_t(2 * i + 1)], 0.0f);
    EXPECT_EQ(engine.xruns(), 1);
}

TEST(PlayEngine, FullQueuesDropAndCountAndABlockTakesWhatFits) {
    FakePlugin fake;
    PlayEngine engine(&fake.effect);
    engine.start(kRate, 128);
    const int a = engine.claimSource(), b = engine.claimSource();
    // One more than the queue holds, so exactly the last push is refused. The mask keeps the note
    // number within MIDI's 0 to 127.
    for (int i = 0; i < PlayEngine::kQueueSize + 1; ++i) engine.push(a, at(10, 0x90, uint8_t(i & 0x7F)));
    for (int i = 0; i < 100; ++i) engine.push(b, at(10, 0x80, uint8_t(i & 0x7F)));
    EXPECT_EQ(engine.dropped(), 1);
    std::vector<float> out(256);
    engine.render(out.data(), 128, 2, kNow, false);
    // More is waiting than one block may carry. The rest has to stay queued rather than be lost,
    // and the next render brings the total to everything accepted.
    EXPECT_EQ(fake.events.size(), size_t(PlayEngine::kMaxEventsPerBlock));
    engine.render(out.data(), 128, 2, kNow + 2560000, false);
    EXPECT_EQ(fake.events.size(), size_t(PlayEngine::kQueueSize + 100));
    // Every source slot can be claimed once, and again after its release.
    for (int i = 2; i < PlayEngine::kMaxSources; ++i) EXPECT_GE(engine.claimSource(), 0);
    EXPECT_EQ(engine.claimSource(), -1);
    engine.releaseSource(b);
    EXPECT_EQ(engine.claimSource(), b);
}

TEST(SpscQueue, HandsOverEveryValueInOrderBetweenTwoThreads) {
    // Static storage lets the producer's lambda use the queue without capturing it.
    static SpscQueue<uint32_t, 64> queue;
    constexpr uint32_t kCount = 200000;
    std::thread producer([] {
        for (uint32_t i = 1; i <= kCount; ++i)
            while (!queue.push(i)) std::this_thread::yield();
    });
    uint32_t expected = 1;
    bool inOrder = true;
    while (expected <= kCount) {
        // The value is read through the pointer before pop(), which gives the slot back to the
        // producer to overwrite.
        const uint32_t* v = queue.front();
        if (!v) {
            std::this_thread::yield();
            continue;
        }
        // A mismatch is remembered instead of asserted. Leaving the test here would destroy a
        // joinable thread and end the program, and the producer needs the loop to go on draining
        // before it can finish.
        inOrder = inOrder && *v == expected;
        queue.pop();
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    // With the producer joined, an empty queue shows that no value was handed over twice at the
    // end.
    EXPECT_EQ(queue.front(), nullptr);
}
