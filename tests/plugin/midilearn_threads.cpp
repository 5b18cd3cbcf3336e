#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "plugin/MidiLearnMap.h"

namespace {

class CountingPlugin : public LearnTarget {
public:
    int32_t learnableParameterCount() override { return 37; }
    void setLearnedParameter(int32_t index, float) override {
        if (index >= 0 && index < 37) ++calls;
        else ++outOfRange;
    }
    long calls = 0;
    long outOfRange = 0;
};

// The audio thread learns and routes while the user-interface thread edits
// the bindings: neither may see a list in the middle of a change.
TEST(MidiLearnThreads, RoutingAndLearningRunWhileTheBindingsAreEdited) {
    MidiLearnMap map;
    map.setContext("Tolvane::Tolvane");
    map.setLearnMode(true);
    std::atomic<bool> stop{false};
    CountingPlugin plugin;
    std::atomic<long> routed{0};
    long deferred = 0;
    std::thread audio([&] {
        for (int round = 0; !stop.load(); ++round) {
            map.onController(round % 120);
            for (int c = 0; c < 8; ++c) {
                if (map.route(c, 0.5f, plugin)) routed.fetch_add(1, std::memory_order_relaxed);
                else ++deferred;
            }
        }
    });
    const std::string file = "Tolvane::Tolvane;0:1,2,3;1:4;2:5,6;\nOther::Variant;3:7;\n";
    // The edits go on until the audio thread has routed while they run (a
    // loaded machine may start it late), for at most a few seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int round = 0; round < 3000 || (routed.load() == 0 && std::chrono::steady_clock::now() < deadline);
         ++round) {
        map.arm(round % 37, "Tolvane::Tolvane");
        map.loadText(file.data(), file.size());
        if (round % 7 == 0) map.clear();
        if (round % 11 == 0) map.forget(round % 37, "Tolvane::Tolvane");
        if (round % 13 == 0) map.setContext(round % 2 ? "Other::Variant" : "Other::Second");
        (void)map.saveText();
    }
    stop.store(true);
    audio.join();
    EXPECT_GT(routed.load(), 0);
    EXPECT_EQ(plugin.outOfRange, 0);
}

}  // namespace
