// Values handed from any thread to the audio thread: what a drain applies,
// in which order, and that nothing set from another thread is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/ParameterHandoff.h"

namespace {

using Applied = std::vector<std::tuple<int32_t, float, bool>>;

// Records the callbacks in the order drain makes them, so one comparison with an expected list
// checks order, count and the loaded flag together. An empty result means no callback ran.
Applied drainAll(ParameterHandoff& h) {
    Applied out;
    h.drain([&](int32_t i, float v, bool loaded) { out.emplace_back(i, v, loaded); });
    return out;
}

}  // namespace

TEST(ParameterHandoff, DrainAppliesTheLatestValuesInIndexOrderOnce) {
    ParameterHandoff h(40);  // two words of marks
    // publish makes a value readable without queuing it, so index 3 answers 0.5 while nothing
    // waits.
    h.publish(3, 0.5f);
    EXPECT_FALSE(h.waiting());
    EXPECT_EQ(h.value(3), 0.5f);

    // 35 is posted before 3, yet the drain below must deliver 3 first: the order is by index, not
    // by time of posting.
    h.post(35, 1.0f);
    h.post(3, 0.25f);
    h.post(3, 0.75f);  // the later value wins; applied once
    h.post(40, 9.0f);  // outside: ignored
    h.post(-1, 9.0f);
    EXPECT_TRUE(h.waiting());
    EXPECT_EQ(h.value(3), 0.75f);  // answered before any drain
    EXPECT_EQ(drainAll(h), (Applied{{3, 0.75f, false}, {35, 1.0f, false}}));
    EXPECT_FALSE(h.waiting());
    EXPECT_TRUE(drainAll(h).empty());
}

TEST(ParameterHandoff, ASettledValueAnswersUnlessAPostedOneWaits) {
    ParameterHandoff h(8);
    h.settle(2, 0.5f);
    EXPECT_EQ(h.value(2), 0.5f);
    EXPECT_TRUE(drainAll(h).empty()) << "the audio thread applied it already";
    h.post(2, 0.25f);
    // The waiting 0.25 must survive this 0.75, both for value() and for the next drain; otherwise
    // settling an older value would discard a newer setting.
    h.settle(2, 0.75f);  // posted after the last drain: the later value
    EXPECT_EQ(h.value(2), 0.25f);
    EXPECT_EQ(drainAll(h), (Applied{{2, 0.25f, false}}));
    h.settle(9, 1.0f);  // outside: ignored
}

TEST(ParameterHandoff, ALoadedValueIsAppliedAsLoadedBeforeALaterOne) {
    struct Case {
        const char* what;
        std::vector<std::tuple<float, bool>> posts;
        Applied applied;
    };
    // A load replaces a plain value that waited before it. A plain value after the load is
    // delivered as a second entry, unless it equals the loaded one: 0.3 loaded, then 0.3 set,
    // drains once.
    const Case cases[] = {
        {"loaded only", {{0.3f, true}}, {{7, 0.3f, true}}},
        {"set after the load", {{0.3f, true}, {0.6f, false}}, {{7, 0.3f, true}, {7, 0.6f, false}}},
        {"set again to the loaded value", {{0.3f, true}, {0.3f, false}}, {{7, 0.3f, true}}},
        {"loaded after a set", {{0.6f, false}, {0.3f, true}}, {{7, 0.3f, true}}},
    };
    for (const Case& c : cases) {
        ParameterHandoff h(8);
        for (const auto& [v, loaded] : c.posts) h.post(7, v, loaded);
        EXPECT_EQ(drainAll(h), c.applied) << c.what;
        EXPECT_TRUE(drainAll(h).empty()) << c.what;
    }
}

TEST(ParameterHandoff, ValuesPostedWhileDrainingAreNeverLost) {
    ParameterHandoff h(64);
    constexpr int kRounds = 20000;
    std::atomic<bool> done{false};
    std::vector<float> applied(64, -1.0f);
    std::thread poster([&] {
        for (int r = 1; r <= kRounds; ++r)
            for (int32_t i = 0; i < 64; i += 9) h.post(i, static_cast<float>(r));
        done.store(true);
    });
    while (!done.load()) h.drain([&](int32_t i, float v, bool) { applied[static_cast<size_t>(i)] = v; });
    poster.join();
    // The last posts may land after the loop's final drain but before it sees done, so one more
    // drain is needed, after the join. Rounds may be skipped on the way; only the last value,
    // 20000, must arrive.
    h.drain([&](int32_t i, float v, bool) { applied[static_cast<size_t>(i)] = v; });
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_EQ(applied[static_cast<size_t>(i)], i % 9 == 0 ? float(kRounds) : -1.0f) << i;
}
