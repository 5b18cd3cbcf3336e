// The switchable effects inside the engine: while they are off their state
// stands still; while nothing sounds their oscillators run on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "instrument/Varuzi.h"

namespace {

struct Engine {
    std::unique_ptr<Varuzi> v = std::make_unique<Varuzi>();
    bool loading = false;
    Engine() {
        v->setLoadingFlag(&loading);
        v->setSampleRate(44100.0);
        v->setupModules();
        loading = true;
        for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) v->setParameter(i, v->getParameter(i));
        loading = false;
        v->setParameter(19, 1.0f);  // tremolo on
        v->setParameter(25, 1.0f);  // filter on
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

TEST(EngineEffects, SwitchedOffTheyStandStillAndResumeCleared) {
    Engine e;
    e.render(512, {{0, EngineEvent::kNote, 60, 1.0f, 1.0f}});
    e.v->setParameter(26, 0.2f);  // a cutoff to glide towards
    e.render(512);
    const float tremolo = e.tremoloPhase(), filter = e.filterPhase(), glide = e.glide();
    EXPECT_NE(tremolo, 0.0f);
    EXPECT_NE(filter, 0.0f);
    EXPECT_GT(glide, e.v->filterModule().findParameter(26)->value());  // on its way down

    // Switched off while the note sounds: nothing of theirs moves.
    e.v->setParameter(19, 0.0f);
    e.v->setParameter(25, 0.0f);
    e.render(2048);
    EXPECT_EQ(e.tremoloPhase(), tremolo);
    EXPECT_EQ(e.filterPhase(), filter);
    EXPECT_EQ(e.glide(), glide);

    // On again: the oscillators go on from where they stood; the filter
    // starts afresh at its cutoff, with nothing of the old signal in it.
    e.v->setParameter(19, 1.0f);
    e.v->setParameter(25, 1.0f);
    e.render(512);
    EXPECT_NEAR(e.tremoloPhase(), tremolo + 512 * e.v->tremoloModule().lfo().increment(), 1e-5f);
    EXPECT_NEAR(e.glide(), e.v->filterModule().findParameter(26)->value(), 1e-3f);
}

// While nothing sounds, the switched-on oscillators run on as if they were
// heard (a note after a rest finds them where a continuous render would), and
// the chain's state is clear.
TEST(EngineEffects, InSilenceTheOscillatorsRunOn) {
    Engine quiet, heard;
    quiet.render(4096);
    quiet.render(100);
    heard.render(4196, {{0, EngineEvent::kNote, 60, 0.01f, 1.0f}});
    EXPECT_NE(quiet.tremoloPhase(), 0.0f);
    EXPECT_EQ(quiet.tremoloPhase(), heard.tremoloPhase());
    EXPECT_EQ(quiet.filterPhase(), heard.filterPhase());
    EXPECT_EQ(quiet.v->filterModule().stateLevel(), 0.0f);
}
