#pragma once
// How a factory program sounds on the bank's two test pieces: a ten-note chord
// at full velocity (its peak, at several oscillator phases, with the mod wheel
// down and up) and a short phrase of melody and chords (its loudness, and a
// few features that tell programs apart).
#include <string>
#include <vector>

namespace banksound {

constexpr int kRate = 44100;
/// The loudest a program may peak on the chord: -1 dBFS.
constexpr double kPeakLimitDb = -1.0;
/// Every program's phrase loudness lies within this many dB of every other's.
constexpr double kLoudnessSpreadDb = 2.0;

/// MIDI 36, 48, 55, 60, 64, 67, 72, 76, 79, 84.
const std::vector<int>& chordNotes();

struct Sound {
    double chordPeakDb = -400.0;  ///< dBFS, the loudest of every phase and wheel position
    double loudness = -400.0;     ///< the phrase, integrated (gated, K-weighted), LUFS
    /// Loudness-independent features of the phrase (dB): octave bands against
    /// the whole, side against mid, the rise and fall of the level.
    std::vector<double> features;
};

/// Renders the program file on a fresh instance; false if it does not load.
bool measure(const std::string& fxpPath, Sound& sound);

/// The largest difference of two programs' features, in dB.
double difference(const Sound& a, const Sound& b);

/// The feature names, in the order of Sound::features.
std::vector<std::string> featureNames();

}  // namespace banksound
