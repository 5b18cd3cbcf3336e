#pragma once
#include <cstdint>

/// Static waveshaper with drive, asymmetry and a clipped odd polynomial:
///
///   u = g x;  u = u (1 - s + s u);  u = clamp(u, -5.9, 5.9)
///   y = norm u (c1 + c3 u^2 + c5 u^4 + c7 u^6 + c9 u^8)
///
/// norm = 1/g below unity drive (the level is restored), else 1.
class DriveShaper {
public:
    static constexpr double kC1 = 0.823474077876408;
    static constexpr double kC3 = -0.063766035060039;
    static constexpr double kC5 = 0.003338348984948;
    static constexpr double kC7 = -8.6532799221e-05;
    static constexpr double kC9 = 8.55465657e-07;
    static constexpr double kClamp = 5.9;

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
    };

    void setDrive(double g);
    void setSymmetry(double s);
    void setSampleRate(double rate);
    void setUseSimd(bool flag) { s_.useSimd = flag; }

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

    State& state() { return s_; }
    const State& state() const { return s_; }

private:
    State s_;
};
