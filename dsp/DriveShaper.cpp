/*
 * Each setter refreshes the float copies for the 4-wide path along with the doubles that
 * shapeDouble reads, so settings written straight into the state can leave the two paths out of
 * step.
 */
#include "dsp/DriveShaper.h"

#include <cmath>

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

void DriveShaper::process(float* buffer, int32_t count) {
    if (s_.useSimd) processSse(buffer, count);
    else processScalar(buffer, count);
}

void DriveShaper::processScalar(float* buffer, int32_t count) {
    for (int32_t k = 0; k < count; ++k) buffer[k] = shapeDouble(s_, buffer[k]);
}
