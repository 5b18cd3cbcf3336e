// The effect stages sound the same however the host cuts the blocks, and
// their anti-denormal offsets stay far below hearing: the offset alternates
// from sample to sample, so no recursion piles it up into a square wave at the
// block rate (at 40 Hz and Q 10 the filter would turn a per-block flip into a
// rumble near -34 dBFS).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "EffectsTestUtil.h"
#include "effects/LowCut.h"
#include "effects/ResonantFilter.h"
#include "effects/ShelfEq.h"
#include "effects/Tremolo.h"

using namespace effectstest;

namespace {

constexpr double kFs = 44100.0;

// One stage built fresh for every run; it fills `out` from `in` (mono stages
// in place; the tremolo writes left then right).
using Stage = std::function<void(const std::vector<float>& in, std::vector<float>& out, const std::vector<int32_t>& blocks)>;

void mono(const std::function<void(float*, int32_t)>& process, const std::vector<float>& in, std::vector<float>& out,
          const std::vector<int32_t>& blocks) {
    out = in;
    size_t at = 0;
    for (size_t i = 0; at < out.size(); ++i) {
        const int32_t n = int32_t(std::min<size_t>(size_t(blocks[i % blocks.size()]), out.size() - at));
        process(out.data() + at, n);
        at += size_t(n);
    }
}

// The filter at its lowest cutoff and highest Q, swept by its oscillator.
std::unique_ptr<ResonantFilter> lowResonantFilter(bool& loading) {
    auto f = std::make_unique<ResonantFilter>();
    f->bindParameters();
    f->setSampleRate(kFs);
    f->setLoadingFlag(&loading);
    loading = true;
    f->setParameter(param::kFilterOnOff, 1.0f);  // on
    f->setParameter(param::kCutoff, 0.0f);       // 40 Hz
    f->setParameter(param::kQ, 1.0f);            // Q 10
    f->setParameter(param::kLfoDepth, 0.0f);     // no sweep unless asked
    loading = false;
    return f;
}

// `tolerance`: natively the outputs are equal to the last bit; the 32-bit
// build keeps states and the oscillator phase in x87 registers between the
// stores at the end of each call, so there the cuts round differently.
struct Case {
    const char* name;
    double tolerance;
    Stage stage;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {"low-cut", 1e-6,
         [](const std::vector<float>& in, std::vector<float>& out, const std::vector<int32_t>& blocks) {
             LowCut cut;
             cut.setSampleRate(kFs);
             mono([&](float* b, int32_t n) { cut.process(b, n); }, in, out, blocks);
         }},
        {"equaliser", 3e-6,
         [](const std::vector<float>& in, std::vector<float>& out, const std::vector<int32_t>& blocks) {
             ShelfEq eq;
             eq.bindParameters();
             eq.setSampleRate(kFs);
             eq.setParameter(param::kLpGain, 1.0f);  // +15 dB
             eq.setParameter(param::kHpGain, 0.0f);  // -15 dB
             mono([&](float* b, int32_t n) { eq.process(b, n); }, in, out, blocks);
         }},
        {"filter", 5e-5,
         [](const std::vector<float>& in, std::vector<float>& out, const std::vector<int32_t>& blocks) {
             bool loading = false;
             auto f = lowResonantFilter(loading);
             loading = true;
             f->setParameter(param::kCutoff, 0.3f);  // about 500 Hz
             loading = false;
             f->setParameter(param::kLfoDepth, 0.3f);  // a sweep of about 120 Hz
             f->setParameter(param::kFilterSpeed, 0.8f);
             mono([&](float* b, int32_t n) { f->process(b, n); }, in, out, blocks);
         }},
        {"tremolo", 2e-4,
         [](const std::vector<float>& in, std::vector<float>& out, const std::vector<int32_t>& blocks) {
             Tremolo t;
             t.bindParameters();
             t.setSampleRate(kFs);
             t.setParameter(param::kTremoloDepth, 0.7f);
             t.setParameter(param::kTremoloMono, 1.0f);  // stereo
             t.setParameter(param::kTremoloSpeed, 0.9f);
             std::vector<float> left(in.size()), right(in.size());
             size_t at = 0;
             for (size_t i = 0; at < in.size(); ++i) {
                 const int32_t n = int32_t(std::min<size_t>(size_t(blocks[i % blocks.size()]), in.size() - at));
                 t.process(in.data() + at, left.data() + at, right.data() + at, n);
                 at += size_t(n);
             }
             out = left;
             out.insert(out.end(), right.begin(), right.end());
         }},
    };
    return list;
}

}  // namespace

TEST(EffectBlocks, OutputDoesNotDependOnHowTheBlocksAreCut) {
    std::vector<float> in(20000);
    for (size_t k = 0; k < in.size(); ++k)
        in[k] = float(0.4 * std::sin(2 * kPi * 55.0 / kFs * double(k)) + 0.1 * std::sin(2 * kPi * 3100.0 / kFs * double(k)));
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<float> reference, cut;
        c.stage(in, reference, {512});
        for (const std::vector<int32_t>& blocks : {std::vector<int32_t>{1}, {7, 333, 64}, {4096, 3}}) {
            c.stage(in, cut, blocks);
            ASSERT_EQ(cut.size(), reference.size());
            double worst = 0.0;
            for (size_t k = 0; k < cut.size(); ++k) worst = std::max(worst, std::fabs(double(cut[k]) - reference[k]));
            EXPECT_LE(worst, c.tolerance) << blocks.size() << " block sizes";
        }
    }
}

TEST(EffectBlocks, SilenceThroughTheLowResonantFilterStaysSilent) {
    for (int32_t block : {64, 512, 4096}) {
        SCOPED_TRACE(block);
        bool loading = false;
        auto f = lowResonantFilter(loading);
        std::vector<float> x(static_cast<size_t>(block));
        // The offset's first sample starts a faint ring (about 1e-5) that dies
        // away within a second; then only the alternating offset is left.
        float start = 0.0f, settled = 0.0f;
        for (int64_t done = 0; done < int64_t(3 * kFs); done += block) {
            std::fill(x.begin(), x.end(), 0.0f);
            f->process(x.data(), block);
            float& peak = done < int64_t(kFs) ? start : settled;
            for (float v : x) peak = std::max(peak, std::fabs(v));
        }
        EXPECT_LT(start, 3e-5f);   // below -90 dBFS
        EXPECT_LT(settled, 1e-7f);  // below -140 dBFS
        EXPECT_GT(settled, 0.0f);   // but the offset is there, keeping the states out of denormals
    }
}
