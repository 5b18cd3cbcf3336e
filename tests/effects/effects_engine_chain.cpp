// The switchable effects inside the engine: their state stands still while
// they are off or while no voice sounds, and resumes where it stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "instrument/Varuzi.h"

namespace {

struct Engine {
    std::unique_ptr<Varuzi> v = std::make_unique<Varuzi>();
    std::atomic<bool> loading{false};
    Engine() {
        v->setLoadingFlag(&loading);
        v->setSampleRate(44100.0);
        v->setupModules();
        loading = true;
        for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) v->setParameter(i, v->getParameter(i));
        loading = false;
        v->setParameter(19, 1.0f);  // tremolo on
        v->setParameter(25, 1.0f);  // filter on
        v->setParameter(26, 0.2f);  // a cutoff to glide towards
    }
    void render(int32_t frames, std::vector<EngineEvent> events = {}) {
        EngineEventList list(events.begin(), events.end());
        v->processEvents(list, frames);
        std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
        float* out[2] = {l.data(), r.data()};
        v->processReplacing(nullptr, out, frames);
    }
    float tremoloPhase() { return v->tremoloModule().lfo().phase(); }
    float filterPhase() { return v->filterModule().lfo().phase(); }
    float glide() { return v->filterModule().smoothedCutoff(); }
};

}  // namespace

TEST(EngineEffects, SwitchedOffOrSilentTheyStandStillAndResume) {
    Engine e;
    e.render(512, {{0, EngineEvent::kNote, 60, 1.0f, 1.0f}});
    const float tremolo = e.tremoloPhase(), filter = e.filterPhase(), glide = e.glide();
    EXPECT_NE(tremolo, 0.0f);
    EXPECT_NE(filter, 0.0f);

    // Switched off while the note sounds: nothing of theirs moves.
    e.v->setParameter(19, 0.0f);
    e.v->setParameter(25, 0.0f);
    e.render(2048);
    EXPECT_EQ(e.tremoloPhase(), tremolo);
    EXPECT_EQ(e.filterPhase(), filter);
    EXPECT_EQ(e.glide(), glide);

    // On again: they go on from where they stood, the glide included.
    e.v->setParameter(19, 1.0f);
    e.v->setParameter(25, 1.0f);
    e.render(512);
    EXPECT_NEAR(e.tremoloPhase(), tremolo + 512 * e.v->tremoloModule().lfo().increment(), 1e-5f);
    EXPECT_LT(e.glide(), glide);  // still on its way down to the new cutoff
    EXPECT_GT(e.glide(), e.v->filterModule().findParameter(26)->value());

    // Blocks in which no voice sounds leave both switched-on effects alone.
    Engine quiet;
    quiet.render(4096);
    EXPECT_EQ(quiet.tremoloPhase(), 0.0f);
    EXPECT_EQ(quiet.filterPhase(), 0.0f);
}
