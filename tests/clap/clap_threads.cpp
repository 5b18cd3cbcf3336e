// The CLAP instrument rendering on one thread while the main thread does
// what a host and the editor do meanwhile: reads values and texts, saves and
// loads states, and edits parameters, whose changes go out at the blocks'
// ends. The output stays finite and bounded, and (in the ThreadSanitizer
// build) no access races.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "clap_fixture.h"
#include "engine/ParameterTable.h"
#include "tolvane/TolvaneClap.h"

namespace {

using claptest::Events;
using claptest::Instance;

TEST(ClapThreads, RenderingWhileTheMainThreadEditsAndLoadsStates) {
    Instance clap;
    clap.activate();
    auto* core = static_cast<TolvaneClap*>(clap.plugin->plugin_data);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        Events in, out;
        for (int block = 0; block < 2000; ++block) {
            in.clear();
            out.clear();
            if (block % 50 == 0)
                for (int16_t key = 36; key < 100; key += 4) in.note(CLAP_EVENT_NOTE_ON, 0, key, 0.9);
            // Every parameter in turn, at a moving frame, to one end of its range.
            const int32_t id = block % param::kParameterCount;
            const ParameterInfo& row = param::info(static_cast<param::Id>(id));
            in.value(static_cast<uint32_t>(block % 256), static_cast<clap_id>(id),
                     block % 2 ? row.maxValue : row.minValue);
            in.midi(17, 0xB0, 1, static_cast<uint8_t>(block % 128));
            clap.process(in, 256, &out);
        }
        done = true;
    });
    const std::string start = clap.saveState();
    int round = 0;
    while (!done) {
        for (clap_id id = 0; id < static_cast<clap_id>(param::kParameterCount); ++id) {
            char text[CLAP_NAME_SIZE];
            clap.params->value_to_text(clap.plugin, id, clap.value(id), text, sizeof text);
        }
        const int32_t edited = (round * 7) % param::kParameterCount;
        core->startEdit(edited);
        core->performEdit(edited, (round % 10) / 10.0f);
        core->finishEdit(edited);
        EXPECT_TRUE(clap.loadState(round % 2 ? clap.saveState() : start));
        ++round;
    }
    audio.join();
    EXPECT_GT(round, 0);
    for (size_t i = 0; i < clap.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(clap.left[i]) && std::fabs(clap.left[i]) < 1.0e4f) << i;
        ASSERT_TRUE(std::isfinite(clap.right[i]) && std::fabs(clap.right[i]) < 1.0e4f) << i;
    }
}

}  // namespace
