#pragma once
// How far the drive's aliases sit below a note's harmonics: a held note at
// full velocity, its spectrum split into the lines the voice's partials and
// their products can make below half the rate, and everything else.
#include <string>
#include <vector>

#include "instrument/Varuzi.h"

namespace bankaliasing {

struct NoteAliasing {
    int note = 0;
    double strongestDb = -400.0;  ///< the strongest line the note's partials make, dBFS
    double aliasDb = -400.0;      ///< the strongest other component, dB re strongestDb
    double aliasHz = 0.0;         ///< where it is
};

/// Window length of the analysis (samples at 44.1 kHz).
constexpr int kWindow = 16384;

/// The aliasing of a mono signal x (at least skip + kWindow samples, at
/// `rate`) whose legitimate lines lie at the given frequencies: within
/// `tolerance` Hz of one of them, below 20 Hz, or within `tolerance` of half
/// the rate (the anti-denormal offsets' line). Only peaks of the spectrum
/// count: the skirt of a line that dies away within the window is none.
NoteAliasing analyse(const std::vector<float>& x, size_t skip, double rate, const std::vector<double>& lines,
                     double tolerance = 40.0, double upTo = 1e9);

/// The lines a voice of `engine` playing a note with fundamental f0 can make:
/// its partials and, for the driven pair (the fundamental and the partial
/// near six), their sums and differences up to order 40, below rate / 2.
std::vector<double> voiceLines(const Varuzi& engine, double f0, double rate);

/// Every note of [first, last] at velocity 127 on the program file, one fresh
/// instance per note, components up to `upTo` Hz, the tremolo held (its
/// sidebands are no aliases, but lie outside the lines), a swept filter held
/// at five points across its sweep or, with `still`, at its cutoff (the
/// strongest alias of any point against the strongest line of any point);
/// false if it does not load.
bool measureProgram(const std::string& fxpPath, int first, int last, std::vector<NoteAliasing>& out,
                    double upTo = 1e9, bool still = false);

}  // namespace bankaliasing
