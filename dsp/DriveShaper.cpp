#include "dsp/DriveShaper.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

#include "dsp/Fft.h"

void DriveShaper::setDrive(double g) {
    s_.drive = g;
    // A drive of 0.5 gives norm 2; zero and negative drives keep 1.
    s_.norm = g < 1.0 && g > 0.0 ? 1.0 / g : 1.0;
    s_.driveF = static_cast<float>(s_.drive);
    s_.normF = static_cast<float>(s_.norm);
}

void DriveShaper::setSymmetry(double s) {
    s_.symmetry = s;
    s_.symmetryF = static_cast<float>(s);
    s_.oneMinusSymmetryF = static_cast<float>(1.0 - s);
}

void DriveShaper::setSampleRate(double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    s_.fs = rate;
    s_.invFs = 1.0 / rate;
}

void DriveShaper::setOversampling(bool on) {
    s_.oversample = on;
    clearHistory();
}

void DriveShaper::clearHistory() {
    for (float& h : s_.history) h = 0.0f;
    for (auto& c : s_.chain)
        for (float& v : c) v = 0.0f;
}

namespace {

// One ringing resonator of the difference form as its pole r e^(i theta):
// cos theta and sin theta, by square roots and products only (exactly
// rounded on every platform), given 1 / (2 r). False where it does not ring.
bool pole(float c, float q, double halfInv, double& cosTheta, double& sinTheta) {
    const double qd = static_cast<double>(q);
    if (!(qd > 0.0 && qd < 1.0)) return false;
    const double a1 = static_cast<double>(c) + 1.0 + qd;  // 2 r cos theta
    cosTheta = a1 * halfInv;
    if (!(cosTheta > -1.0 && cosTheta < 1.0)) return false;
    sinTheta = std::sqrt(1.0 - cosTheta * cosTheta);
    return true;
}

}  // namespace

namespace {

constexpr int kFoldPoints = 256;

// cos(2 pi j / kFoldPoints): one period of the input.
struct FoldTable {
    double cosine[kFoldPoints];
    FoldTable() {
        constexpr double kTwoPi = 6.283185307179586476925286766559;
        for (int j = 0; j < kFoldPoints; ++j) cosine[j] = std::cos(kTwoPi * j / kFoldPoints);
    }
};

const FoldTable& foldTable() {
    static const FoldTable table;
    return table;
}

}  // namespace

void DriveShaper::prepareTables() { foldTable(); }

double DriveShaper::foldedHarmonicsDb(double a, double b, double f, double rate) const {
    const FoldTable& t = foldTable();
    std::complex<double> v[kFoldPoints];
    for (int j = 0; j < kFoldPoints; ++j) {
        const double x = a * t.cosine[j] + b * t.cosine[(6 * j) % kFoldPoints];
        v[j] = static_cast<double>(shapeDouble(s_, static_cast<float>(x)));
    }
    dsp::fft(v, kFoldPoints);
    double strongest = 0.0, folded = 0.0;
    for (int k = 1; k < kFoldPoints / 2; ++k) {
        const double m = std::norm(v[k]);
        strongest = std::max(strongest, m);
        if (static_cast<double>(k) * f > 0.5 * rate) folded = std::max(folded, m);
    }
    if (!(strongest > 0.0) || !(folded > 0.0)) return -400.0;
    return 10.0 * std::log10(folded / strongest);
}

const DriveShaper::Radius& DriveShaper::radiusOf(float q) {
    // The entry used last stays; a new q replaces the other.
    for (int i = 0; i < 2; ++i)
        if (radius_[i].q == q) {
            lastRadius_ = i;
            return radius_[i];
        }
    lastRadius_ ^= 1;
    Radius& e = radius_[lastRadius_];
    e.q = q;
    e.r = std::sqrt(static_cast<double>(q));
    e.inv = 1.0 / e.r;
    e.halfInv = 0.5 * e.inv;
    e.rootInv = std::sqrt(e.inv);
    e.root = std::sqrt(e.r);
    return e;
}

void DriveShaper::setBandPoles(const float* c, const float* q, int count) {
    double cs[2], sn[2];
    const Radius* radius[2] = {};
    int n = 0;
    for (int i = 0; i < count && i < 2; ++i) {
        if (!(q[i] > 0.0f && q[i] < 1.0f)) continue;  // does not ring
        radius[n] = &radiusOf(q[i]);
        if (pole(c[i], q[i], radius[n]->halfInv, cs[n], sn[n])) ++n;
    }
    double t[4] = {0.5, 0.5, 0.0, 0.0};
    // x[k - 1/2] = (r^-1/2 x[k] + r^1/2 x[k-1]) / (2 cos(theta / 2))
    auto onePole = [&t](const Radius& r0, double cs0) {
        const double halfCos = std::sqrt(0.5 * (1.0 + cs0));
        const double root = r0.root;
        t[0] = 1.0 / (root * 2.0 * halfCos);
        t[1] = root / (2.0 * halfCos);
    };
    if (n == 1) {
        onePole(*radius[0], cs[0]);
    } else if (n == 2) {
        // sum_i t_i p^-i = p^-1/2 for both poles p and their conjugates: the
        // real cubic T(z) through z = 1/p with T(1/p) = p^-1/2, in Newton's
        // form over the two conjugate pairs, T = L + Q S with
        //   L: the line through the first pair's values,
        //   Q = (z - w)(z - conj w) for the first pair's w = 1/p,
        //   S: the line with S(v) = (p^-1/2 - L(v)) / Q(v) at the second
        //      pair's v = 1/p (its conjugate follows, the coefficients being
        //      real).
        // Square roots, a few divisions (two of them side by side) and no
        // elimination: bent voices recompute this at every step of the
        // glide.
        double wr[2], wi[2], hr[2], hi[2];
        for (int j = 0; j < 2; ++j) {
            const double inv = radius[j]->inv;
            wr[j] = cs[j] * inv;  // 1 / p
            wi[j] = -sn[j] * inv;
            const double root = radius[j]->rootInv;
            hr[j] = std::sqrt(0.5 * (1.0 + cs[j])) * root;  // p^-1/2
            hi[j] = -std::sqrt(0.5 * (1.0 - cs[j])) * root;
        }
        const double beta = hi[0] / wi[0], alpha = hr[0] - beta * wr[0];
        const double sum = 2.0 * wr[0], product = wr[0] * wr[0] + wi[0] * wi[0];
        // Q and L at v.
        const double qr = wr[1] * wr[1] - wi[1] * wi[1] - sum * wr[1] + product;
        const double qi = 2.0 * wr[1] * wi[1] - sum * wi[1];
        const double dr = hr[1] - (alpha + beta * wr[1]), di = hi[1] - beta * wi[1];
        const double qq = qr * qr + qi * qi;
        // Poles that (nearly) coincide: the weights of the one.
        if (qq > 1e-24) {
            const double sr = (dr * qr + di * qi) / qq, s1 = (di * qr - dr * qi) / (qq * wi[1]);
            const double s0 = sr - s1 * wr[1];
            t[0] = alpha + product * s0;
            t[1] = beta + product * s1 - sum * s0;
            t[2] = s0 - sum * s1;
            t[3] = s1;
        } else {
            onePole(*radius[0], cs[0]);
        }
    }
    for (int i = 0; i < 4; ++i) s_.taps[i] = static_cast<float>(t[i]);
}

float DriveShaper::oversampledFloat(State& s, float x) {
    const float mid = (s.taps[0] * x + s.taps[1] * s.history[0]) + (s.taps[2] * s.history[1] + s.taps[3] * s.history[2]);
    s.history[2] = s.history[1];
    s.history[1] = s.history[0];
    s.history[0] = x;
    auto shape = [&s](float v) {
        float u = s.driveF * v;
        u = u * (s.oneMinusSymmetryF + s.symmetryF * u);
        const float limit = static_cast<float>(kClamp);
        // As the vector min and max: the limit where either is not a number.
        u = u < limit ? u : limit;
        u = u > -limit ? u : -limit;
        const float u2 = u * u;
        float p = static_cast<float>(kC9);
        p = p * u2 + static_cast<float>(kC7);
        p = p * u2 + static_cast<float>(kC5);
        p = p * u2 + static_cast<float>(kC3);
        p = p * u2 + static_cast<float>(kC1);
        return (s.normF * u) * p;
    };
    float in[2] = {shape(x), shape(mid)};
    for (int b = 0; b < 2; ++b) {
        float* st = s.chain[b];
        for (int i = 0; i < kSections; ++i) {
            const float y = kHalfband[2 * i + b] * (in[b] - st[i + 1]) + st[i];
            st[i] = in[b];
            in[b] = y;
        }
        st[kSections] = in[b];
    }
    return 0.5f * (in[0] + in[1]);
}

void DriveShaper::process(float* buffer, int32_t count) {
    if (s_.useSimd) processSse(buffer, count);
    else processScalar(buffer, count);
}

void DriveShaper::processScalar(float* buffer, int32_t count) {
    if (s_.oversample) {
        for (int32_t k = 0; k < count; ++k) buffer[k] = oversampledFloat(s_, buffer[k]);
        return;
    }
    for (int32_t k = 0; k < count; ++k) buffer[k] = shapeDouble(s_, buffer[k]);
}
