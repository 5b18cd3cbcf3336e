// Voices taken from sounding notes and polyphony changes: no steps, no
// released notes brought back, on every signal path.
#include <gtest/gtest.h>

#include <cmath>

#include "instrument/SoundTestUtil.h"

using namespace soundtest;

namespace {

enum class Path { kLanes, kOneAtATime, kScalar };

void choosePath(Varuzi& e, Path p) {
    if (p == Path::kScalar) e.setUseSse(false);
    if (p == Path::kOneAtATime) e.setVoiceLayout(Varuzi::VoiceLayout::kOneAtATime);
}

float voicesValue(int count) { return static_cast<float>(count - 1) / 15.0f; }

double largestStep(const std::vector<float>& x, size_t from, size_t to) {
    double m = 0.0;
    for (size_t k = std::max<size_t>(from, 1); k < to && k < x.size(); ++k)
        m = std::max(m, std::fabs(double(x[k]) - double(x[k - 1])));
    return m;
}

}  // namespace

// Where a note takes a sounding voice, the sound it takes the voice from
// ends without a step: the output less the new note (rendered alone, which
// the linear effect chain allows) moves by less than the largest step
// elsewhere. With one voice, and in a pedalled arpeggio of 24 notes on 16.
TEST(VaruziStealing, StolenVoicesFadeWithoutAStep) {
    struct Case {
        const char* name;
        int voices, notes, spacing;
        bool pedal;
    } cases[] = {{"one voice", 1, 8, 4410, false}, {"pedalled arpeggio", 16, 24, 2205, true}};
    const int32_t window = static_cast<int32_t>(std::lround(PianoVoice::kFadeSeconds * 44100.0)) + 4;
    for (const Case& c : cases) {
        for (Path path : {Path::kLanes, Path::kOneAtATime, Path::kScalar}) {
            SCOPED_TRACE(testing::Message() << c.name << ", path " << static_cast<int>(path));
            auto engine = [&](Varuzi& e) {
                choosePath(e, path);
                prepare(e);
                e.setParameter(param::kVoices, voicesValue(c.voices));
            };
            Varuzi e;
            engine(e);
            std::vector<TimedEvent> ev;
            if (c.pedal) ev.push_back(controller(0, 64, 127));
            for (int i = 0; i < c.notes; ++i) {
                ev.push_back(noteOn(i * c.spacing, 36 + (i * 7) % 48, 110));
                if (c.pedal) ev.push_back(noteOff(i * c.spacing + 400, 36 + (i * 7) % 48));
            }
            const Stereo out = renderBlocks(e, ev, c.notes * c.spacing + 4410, 64);
            std::vector<bool> nearSteal(out.left.size(), false);
            double atSteals = 0.0;
            for (int i = c.voices; i < c.notes; ++i) {
                const size_t s = static_cast<size_t>(i * c.spacing);
                Varuzi alone;
                engine(alone);
                const Stereo own = renderBlocks(alone, {noteOn(0, 36 + (i * 7) % 48, 110)}, window, 64);
                std::vector<float> rest(out.left.begin() + static_cast<long>(s) - 1,
                                        out.left.begin() + static_cast<long>(s) + window);
                for (int32_t k = 0; k < window; ++k) rest[static_cast<size_t>(k) + 1] -= own.left[static_cast<size_t>(k)];
                atSteals = std::max(atSteals, largestStep(rest, 0, rest.size()));
                for (size_t k = s; k < s + static_cast<size_t>(window); ++k) nearSteal[k] = true;
            }
            double elsewhere = 0.0;
            for (size_t k = 1; k < out.left.size(); ++k)
                if (!nearSteal[k]) elsewhere = std::max(elsewhere, std::fabs(double(out.left[k]) - out.left[k - 1]));
            ASSERT_GT(elsewhere, 1e-3);
            EXPECT_LT(atSteals, elsewhere);
        }
    }
}

// Voices applied again with its value (automation replay, MIDI learn) leaves
// everything as it was: the same samples as without it.
TEST(VaruziStealing, VoicesReappliedWithItsValueChangesNothing) {
    Varuzi touched, untouched;
    prepare(touched);
    prepare(untouched);
    const std::vector<TimedEvent> chord = {noteOn(0, 48), noteOn(0, 55), noteOn(0, 64), noteOn(0, 71)};
    renderBlocks(touched, chord, 2048, 256);
    renderBlocks(untouched, chord, 2048, 256);
    for (int i = 0; i < 3; ++i) touched.setParameter(param::kVoices, touched.getParameter(param::kVoices));
    const Stereo a = renderBlocks(touched, {}, 8192, 256);
    const Stereo b = renderBlocks(untouched, {}, 8192, 256);
    EXPECT_EQ(touched.allocator().heldList().size(), 4);
    EXPECT_GT(peak(a.left), 0.01);
    EXPECT_EQ(maxAbsDiff(a.left, b.left), 0.0);
}

// Lowering Voices fades out the voices above the new count and keeps the
// notes below it, held and playable; raising it again brings nothing back.
TEST(VaruziStealing, LoweredVoicesFadeAndNeverComeBack) {
    for (Path path : {Path::kLanes, Path::kScalar}) {
        SCOPED_TRACE(static_cast<int>(path));
        Varuzi e;
        choosePath(e, path);
        prepare(e);
        // Eight held notes take voices 15 down to 8: 60, 65, 70 and 75 sit on
        // voices 11 to 8.
        std::vector<TimedEvent> chord;
        for (int i = 0; i < 8; ++i) chord.push_back(noteOn(0, 40 + 5 * i, 100));
        const Stereo before = renderBlocks(e, chord, 4096, 256);
        const double ownStep = largestStep(before.left, 0, before.left.size());

        e.setParameter(param::kVoices, voicesValue(12));
        const Stereo lowered = renderBlocks(e, {}, 4096, 256);
        std::vector<float> joined = before.left;
        joined.insert(joined.end(), lowered.left.begin(), lowered.left.end());
        EXPECT_LT(largestStep(joined, before.left.size() - 1, joined.size()), ownStep);
        EXPECT_EQ(e.allocator().heldList().size(), 4);
        for (int v = 8; v < 12; ++v) EXPECT_FALSE(e.voice(v).finished()) << v;
        for (int v = 12; v < 16; ++v) EXPECT_TRUE(e.voice(v).finished() && !e.voice(v).fading()) << v;
        EXPECT_GT(rms(lowered.left, 2048, 4096), 0.005);

        // The notes below the count still answer their note-offs.
        renderBlocks(e, {noteOff(0, 40), noteOff(0, 60), noteOff(0, 65), noteOff(0, 70), noteOff(0, 75)}, 64, 64);
        EXPECT_TRUE(e.allocator().heldList().empty());
        EXPECT_EQ(e.allocator().releasedList().size(), 4);

        // Down to one voice, then up to sixteen: the released notes fade out
        // and stay gone.
        e.setParameter(param::kVoices, voicesValue(1));
        renderBlocks(e, {}, 512, 256);
        e.setParameter(param::kVoices, voicesValue(16));
        bool anySounding = false;
        const Stereo raised = renderBlocks(e, {}, 8192, 256, [&](int32_t, int32_t) {
            for (int v = 0; v < Varuzi::kVoiceCount; ++v) anySounding = anySounding || !e.voice(v).finished();
        });
        EXPECT_FALSE(anySounding);
        EXPECT_LT(rms(raised.left, 4096, 8192), 1e-5);  // at most the effect chain's tail, long gone
        EXPECT_EQ(e.allocator().freeList().size(), 16);
    }
}
