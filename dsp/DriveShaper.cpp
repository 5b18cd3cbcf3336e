#include "dsp/DriveShaper.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

#include "dsp/Fft.h"

void DriveShaper::setDrive(double g) {
    s_.drive = g;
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
// r, cos theta and sin theta, by square roots only (exactly rounded on every
// platform). False where it does not ring.
bool pole(float c, float q, double& r, double& cosTheta, double& sinTheta) {
    const double qd = static_cast<double>(q);
    if (!(qd > 0.0 && qd < 1.0)) return false;
    const double a1 = static_cast<double>(c) + 1.0 + qd;  // 2 r cos theta
    r = std::sqrt(qd);
    cosTheta = a1 / (2.0 * r);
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

void DriveShaper::setBandPoles(const float* c, const float* q, int count) {
    double r[2], cs[2], sn[2];
    int n = 0;
    for (int i = 0; i < count && i < 2; ++i)
        if (pole(c[i], q[i], r[n], cs[n], sn[n])) ++n;
    double t[4] = {0.5, 0.5, 0.0, 0.0};
    if (n == 1) {
        // x[k - 1/2] = (r^-1/2 x[k] + r^1/2 x[k-1]) / (2 cos(theta / 2))
        const double halfCos = std::sqrt(0.5 * (1.0 + cs[0]));
        const double root = std::sqrt(r[0]);
        t[0] = 1.0 / (root * 2.0 * halfCos);
        t[1] = root / (2.0 * halfCos);
    } else if (n == 2) {
        // sum_i t_i p^-i = p^-1/2 for both poles p: real and imaginary parts,
        // four equations, solved with partial pivoting.
        double m[4][5];
        for (int j = 0; j < 2; ++j) {
            const double wr = cs[j] / r[j], wi = -sn[j] / r[j];  // 1 / p
            const double root = std::sqrt(r[j]);
            const double hr = std::sqrt(0.5 * (1.0 + cs[j])) / root;  // p^-1/2
            const double hi = -std::sqrt(0.5 * (1.0 - cs[j])) / root;
            double pr = 1.0, pi = 0.0;
            for (int i = 0; i < 4; ++i) {
                m[2 * j][i] = pr;
                m[2 * j + 1][i] = pi;
                const double nr = pr * wr - pi * wi, ni = pr * wi + pi * wr;
                pr = nr;
                pi = ni;
            }
            m[2 * j][4] = hr;
            m[2 * j + 1][4] = hi;
        }
        bool solved = true;
        for (int col = 0; col < 4 && solved; ++col) {
            int best = col;
            for (int row = col + 1; row < 4; ++row)
                if (std::fabs(m[row][col]) > std::fabs(m[best][col])) best = row;
            if (!(std::fabs(m[best][col]) > 1e-12)) {
                solved = false;
                break;
            }
            for (int k = 0; k < 5; ++k) std::swap(m[col][k], m[best][k]);
            for (int row = 0; row < 4; ++row) {
                if (row == col) continue;
                const double f = m[row][col] / m[col][col];
                for (int k = col; k < 5; ++k) m[row][k] -= f * m[col][k];
            }
        }
        if (solved)
            for (int i = 0; i < 4; ++i) t[i] = m[i][4] / m[i][i];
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
