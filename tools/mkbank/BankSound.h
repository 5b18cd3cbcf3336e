#pragma once
// How a factory program sounds on the bank's test pieces: a ten-note chord at
// full velocity (its peak, at several oscillator phases, with the mod wheel
// down and up, and its loudness), a short phrase of melody and chords (its
// loudness, and a few features that tell programs apart) and a pedalled
// phrase with high notes, velocities up to 127 and the mod wheel (its
// loudness); the true peak over all of them; and single notes that show how
// it plays (decay by key, velocity range, darkening).
#include <string>
#include <vector>

namespace banksound {

constexpr int kRate = 44100;
/// The loudest a program may peak on the chord: -1 dBFS.
constexpr double kPeakLimitDb = -1.0;
/// Every program's loudness on each of the three pieces lies within this many
/// dB of every other's.
constexpr double kLoudnessSpreadDb = 2.0;
/// The loudest a program may peak between the samples (4 times oversampled)
/// on any piece: below -1 dBTP.
constexpr double kTruePeakLimitDb = -1.0;
/// The keys whose held level the decay figures give: C2, C4, C7.
constexpr int kDecayKeys[3] = {36, 60, 96};

/// MIDI 36, 48, 55, 60, 64, 67, 72, 76, 79, 84.
const std::vector<int>& chordNotes();

struct Sound {
    double chordPeakDb = -400.0;  ///< dBFS, the loudest of every phase and wheel position
    double loudness = -400.0;     ///< the phrase, integrated (gated, K-weighted), LUFS
    /// Loudness-independent features of the phrase (dB): octave bands against
    /// the whole, side against mid, the rise and fall of the level.
    std::vector<double> features;
    double pedalLoudness = -400.0;  ///< the pedalled phrase, LUFS
    double chordLoudness = -400.0;  ///< the chord (wheel down, from rest), LUFS
    double truePeakDb = -400.0;     ///< dBTP over the chords and both phrases
    /// Level at 0.85 s against 0.1 s of a note held at velocity 100, at each
    /// of kDecayKeys (dB).
    double decayDb[3] = {0.0, 0.0, 0.0};
    /// C4 at velocity 127 against velocity 20, the first half second (dB).
    double velocityRangeDb = 0.0;
    /// The side against the mid over the phrase (dB).
    double sideMidDb = -400.0;
    /// How much more the energy above 4 kHz falls than the fundamental
    /// between 0.15 and 0.95 s of a held note (darkeningDb): the least of C4
    /// and C6 at velocities 100 and 127 (dB).
    double darkeningDb = 0.0;
    /// The same for C4 at velocity 127 alone (dB).
    double darkeningC4Db = 0.0;
};

/// Renders the program file on a fresh instance; false if it does not load.
bool measure(const std::string& fxpPath, Sound& sound);

/// Integrated loudness of a stereo signal at kRate as broadcast meters give
/// it (K-weighted, gated), LUFS.
double integratedLoudness(const std::vector<float>& left, const std::vector<float>& right);
/// The peak between the samples (4 times oversampled) of a stereo signal,
/// dBTP.
double truePeakDb(const std::vector<float>& left, const std::vector<float>& right);

/// The loudness of three pieces, in Sound's order: the phrase, the pedalled
/// phrase, the chord.
constexpr int kPieces = 3;
const char* pieceName(int piece);
double pieceLoudness(const Sound& sound, int piece);

/// The largest difference of two programs' features, in dB.
double difference(const Sound& a, const Sound& b);

/// The feature names, in the order of Sound::features.
std::vector<std::string> featureNames();

/// The darkening's bands at one moment of a held note: the mid's power above
/// kDarkeningHz (and above 1.5 times the fundamental, so that the band holds
/// the partials over the fundamental, never the fundamental itself) and
/// around the fundamental (its bin and two on each side), in a Hann window of
/// 4096 samples, dB.
constexpr double kDarkeningHz = 4000.0;
/// How much more the top has to fall than the fundamental for a note to
/// count as darkening (dB).
constexpr double kDarkenedDb = 20.0;
/// A top this far below the fundamental is inaudible beside it; what is left
/// of it there is mostly the render's floor, whose fall means nothing (dB).
constexpr double kInaudibleTopDb = 60.0;
struct Bands {
    double highDb = -300.0;
    double fundamentalDb = -300.0;
};
/// The bands of a stereo signal at kRate in the window centred at `seconds`,
/// the fundamental at `fundamentalHz`; both at -300 dB where the window does
/// not lie within the signal.
Bands bandsAt(const std::vector<float>& left, const std::vector<float>& right, double seconds, double fundamentalHz);
/// How much more the top falls than the fundamental from `start` to `end`
/// (dB); a top that ends more than kInaudibleTopDb below the fundamental
/// counts as darkened by at least kDarkenedDb, by more the deeper it lies.
double darkeningDb(const Bands& start, const Bands& end);
/// The darkening of a held note (a stereo signal at kRate of at least 1.1 s,
/// the fundamental at `fundamentalHz`) between 0.15 and 0.95 s.
double darkeningDb(const std::vector<float>& left, const std::vector<float>& right, double fundamentalHz);
/// The bands of `note` held at `velocity` on a fresh instance of the program
/// file (the note as it sounds, transposed by Coarse and FineTune), at each
/// of `seconds` (at most 4 s); empty if it does not load.
std::vector<Bands> heldNoteBands(const std::string& fxpPath, int note, int velocity, const std::vector<double>& seconds);

}  // namespace banksound
