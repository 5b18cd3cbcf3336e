#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/LowCut.h"
#include "effects/ShelfEq.h"
#include "instrument/LowCutEqPass.h"
#include "instrument/SoundTestUtil.h"

namespace {

using soundtest::kExactFloat;

// The one-pass low-cut and equaliser against the two stages run in turn, over
// calls of uneven lengths (odd ones move the offsets' sign between calls), on
// a signal with a DC part, with both shelves away from 0 dB and the bass
// shelf moving to a new gain.
TEST(LowCutEqPass, EqualsTheStagesRunInTurn) {
    for (double fs : {44100.0, 96000.0}) {
        SCOPED_TRACE(fs);
        LowCut cutA, cutB;
        ShelfEq eqA, eqB;
        for (ShelfEq* eq : {&eqA, &eqB}) {
            eq->bindParameters();
            eq->setParameter(param::kLpGain, 0.9f);  // bass +12 dB
            eq->setParameter(param::kHpGain, 0.2f);  // treble -9 dB
            eq->setSampleRate(fs);
        }
        cutA.setSampleRate(fs);
        cutB.setSampleRate(fs);
        uint32_t seed = 7;
        std::vector<float> a, b;
        size_t total = 0;
        for (int32_t n : {1, 7, 64, 255, 256, 3, 1000, 2}) {
            if (n == 255)  // gains on their way to new values over the next calls
                for (ShelfEq* eq : {&eqA, &eqB}) eq->setParameter(param::kLpGain, 0.3f);
            std::vector<float> x(static_cast<size_t>(n));
            for (auto& v : x) {
                seed = seed * 1664525u + 1013904223u;
                v = 0.3f + 0.5f * static_cast<float>(static_cast<int32_t>(seed) / 2147483648.0);
            }
            std::vector<float> sepa = x, fused = x;
            cutA.process(sepa.data(), n);
            eqA.process(sepa.data(), n);
            processLowCutAndEq(cutB, eqB, fused.data(), n);
            a.insert(a.end(), sepa.begin(), sepa.end());
            b.insert(b.end(), fused.begin(), fused.end());
            total += static_cast<size_t>(n);
        }
        ASSERT_EQ(a.size(), total);
        double worst = 0.0;
        for (size_t k = 0; k < total; ++k) {
            if (kExactFloat) {
                ASSERT_EQ(a[k], b[k]) << "sample " << k;
            }
            worst = std::max(worst, std::fabs(double(a[k]) - double(b[k])));
        }
        EXPECT_LE(worst, 1e-5);
        // The states carry on alike: one more silent call still agrees.
        std::vector<float> sa(16, 0.0f), sb(16, 0.0f);
        cutA.process(sa.data(), 16);
        eqA.process(sa.data(), 16);
        processLowCutAndEq(cutB, eqB, sb.data(), 16);
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(sa[k], sb[k], kExactFloat ? 0.0 : 1e-6) << k;
    }
}

}  // namespace
