// The VST3 instrument rendering on one thread while the host's thread does
// what a host and the editor do meanwhile: reads values and texts, sets
// parameters on the controller, edits through the editor (the component
// handler hears of it), saves and loads states. The output stays finite and
// bounded, and (in the ThreadSanitizer build) no access races.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "engine/ParameterTable.h"
#include "vst3_fixture.h"

namespace {

using vst3test::Instance;

TEST(Vst3Threads, RenderingWhileTheHostThreadEditsAndLoadsStates) {
    Instance vst3;
    vst3host::ComponentHandler handler;
    vst3.controller->setComponentHandler(&handler);
    vst3.activate();
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int block = 0; block < 2000; ++block) {
            if (block % 50 == 0)
                for (int key = 36; key < 100; key += 4) vst3.note(0, key, 110);
            // Every parameter in turn, at a moving frame, to one end of its range.
            const int32_t id = block % param::kParameterCount;
            vst3.changes.add(static_cast<vst3::ParamID>(id), block % 256, block % 2 ? 1.0 : 0.0);
            vst3.controllerChange(17, 1, block % 128);
            vst3.output.clear();
            vst3.process(1 + block % 256);
        }
        done = true;
    });
    const std::string start = vst3.state();
    int round = 0;
    while (!done) {
        for (vst3::ParamID id = 0; id < static_cast<vst3::ParamID>(param::kParameterCount); ++id) {
            vst3::String128 text{};
            vst3.controller->getParamStringByValue(id, vst3.controller->getParamNormalized(id), text);
        }
        const int32_t edited = (round * 7) % param::kParameterCount;
        vst3.core().startEdit(edited);
        vst3.core().performEdit(edited, (round % 10) / 10.0f);
        vst3.core().finishEdit(edited);
        vst3.controller->setParamNormalized(static_cast<vst3::ParamID>((round * 3) % param::kParameterCount), 0.5);
        EXPECT_EQ(vst3.restore(round % 2 ? vst3.state() : start), vst3::kResultOk);
        ++round;
    }
    audio.join();
    vst3.controller->setComponentHandler(nullptr);
    EXPECT_GT(round, 0);
    EXPECT_GT(handler.edits.load(), 0) << "the editor's edits reach the host";
    for (size_t i = 0; i < vst3.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(vst3.left[i]) && std::fabs(vst3.left[i]) < 1.0e4f) << i;
}

}  // namespace
