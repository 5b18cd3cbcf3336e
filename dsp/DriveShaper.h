#pragma once
#include <cstdint>

/// Static waveshaper with drive, asymmetry and a clipped odd polynomial:
///
///   u = g x;  u = u (1 - s + s u);  u = clamp(u, -5.9, 5.9)
///   y = norm u (c1 + c3 u^2 + c5 u^4 + c7 u^6 + c9 u^8)
///
/// norm = 1/g below unity drive (the level is restored), else 1.
///
/// High notes drive the polynomial into harmonics far above half the rate,
/// which would fold back as inharmonic lines. For them the shaper runs at
/// twice the rate: the value half a sample earlier is taken exactly from the
/// last four inputs (the input is the sum of two decaying sines, bank 0 of
/// the voice, and any such sum satisfies one fourth-order recurrence, so a
/// fixed weighting of four samples gives it at any instant between them),
/// both values are shaped, and a polyphase half-band lowpass (two chains of
/// three allpass sections, elliptic, 95 dB stop band from 0.58 of the base
/// rate's half) takes the pair back to the base rate:
///
///   m = (t0 x[n] + t1 x[n-1]) + (t2 x[n-2] + t3 x[n-3])
///   y = 0.5 (A0(shape(x[n])) + A1(shape(m))),  A: (k + z^-1) / (1 + k z^-1) per section
///
/// Single precision throughout, on every path, so the one voice and the
/// vector lanes agree bit for bit.
class DriveShaper {
public:
    static constexpr double kC1 = 0.823474077876408;
    static constexpr double kC3 = -0.063766035060039;
    static constexpr double kC5 = 0.003338348984948;
    static constexpr double kC7 = -8.6532799221e-05;
    static constexpr double kC9 = 8.55465657e-07;
    static constexpr double kClamp = 5.9;

    /// Allpass sections per chain of the half-band lowpass.
    static constexpr int kSections = 3;
    /// Section coefficients: chain 0 (the even, on-time samples) takes
    /// entries 0, 2, 4, chain 1 (the samples half a sample earlier) 1, 3, 5.
    static constexpr float kHalfband[2 * kSections] = {0.045362164349f, 0.168087481235f, 0.337149687979f,
                                                       0.522377854308f, 0.708064136364f, 0.897445591173f};
    /// Fundamentals above this share of the rate take the oversampled form
    /// where their drive folds harmonics back (foldedHarmonicsDb).
    static constexpr double kOversampleAbove = 1.0 / 64.0;
    /// Folded harmonics at least this far below the strongest one are left
    /// to the plain shaper: a resonant filter may raise a folded line above
    /// the harmonics by some 30 dB, and the output keeps it 60 dB down.
    static constexpr double kFoldLimitDb = -96.0;

    /// Plain state; the float copies are what the 4-wide path computes with.
    struct State {
        double drive = 1.0;
        double norm = 1.0;
        double symmetry = 0.0;
        double fs = 44100.0;
        double invFs = 1.0 / 44100.0;
        float driveF = 1.0f;
        float normF = 1.0f;
        float symmetryF = 0.0f;
        float oneMinusSymmetryF = 1.0f;
        bool useSimd = false;
        // The oversampled form: the weights of the half-sample value, the
        // last three inputs (newest first) and each chain's previous input
        // and section outputs.
        bool oversample = false;
        float taps[4] = {0.5f, 0.5f, 0.0f, 0.0f};
        float history[3] = {};
        float chain[2][kSections + 1] = {};
    };

    void setDrive(double g);
    void setSymmetry(double s);
    void setSampleRate(double rate);
    void setUseSimd(bool flag) { s_.useSimd = flag; }
    /// Chooses the oversampled form and clears its history.
    void setOversampling(bool on);
    /// The oversampled form's weights for an input made of the resonators
    /// with these recurrence coefficients (the difference form of
    /// ResonatorBank: c = a1 + a2 - 1, q = -a2); `count` is 1 or 2. A
    /// resonator that does not ring (q outside (0, 1), no oscillation)
    /// leaves the weights of the other, or halfway between two samples.
    void setBandPoles(const float* c, const float* q, int count);
    /// Clears the oversampled form's history (a new note, or a recovery).
    void clearHistory();
    /// How far below its strongest harmonic the drive's harmonics above half
    /// the rate lie (they fold back into the band), in dB, for the input
    /// a cos(w t) + b cos(6 w t) (a note's fundamental and its partial near
    /// six) with w = 2 pi f at `rate`: one period, 256 points, in double
    /// precision. Bounded work (a 256-point transform), no allocation.
    double foldedHarmonicsDb(double a, double b, double f, double rate) const;
    /// Builds the transform's tables (once, off the audio thread).
    static void prepareTables();

    /// In place. The 4-wide path needs `buffer` on a 16-byte boundary.
    void process(float* buffer, int32_t count);
    void processScalar(float* buffer, int32_t count);
    void processSse(float* buffer, int32_t count);

    /// One sample in double precision (the scalar path and the 4-wide tail).
    static float shapeDouble(const State& s, float x) {
        double u = s.drive * static_cast<double>(x);
        u = u * ((1.0 - s.symmetry) + s.symmetry * u);
        if (u > kClamp) u = kClamp;
        else if (u < -kClamp) u = -kClamp;
        const double u2 = u * u;
        double p = kC9;
        p = p * u2 + kC7;
        p = p * u2 + kC5;
        p = p * u2 + kC3;
        p = p * u2 + kC1;
        return static_cast<float>(s.norm * u * p);
    }

    /// One sample of the oversampled form in single precision (the scalar
    /// path; the vector paths compute the same in each lane).
    static float oversampledFloat(State& s, float x);

    State& state() { return s_; }
    const State& state() const { return s_; }

private:
    // The terms of a pole's radius r = sqrt(q): q is the resonator's decay
    // term, which a bend leaves as it is, so the last two are kept.
    struct Radius {
        float q = -1.0f;
        double r = 0.0, inv = 0.0, halfInv = 0.0, rootInv = 0.0, root = 0.0;  // r, 1 / r, 1 / (2 r), sqrt(1 / r), sqrt(r)
    };
    const Radius& radiusOf(float q);

    State s_;
    Radius radius_[2];
    int lastRadius_ = 0;
};
