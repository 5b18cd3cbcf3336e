#include "BankAliasing.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

#include "BankPlugin.h"
#include "dsp/Fft.h"
#include "engine/ParameterTable.h"
#include "platform/Directory.h"

namespace bankaliasing {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 44100.0;

}  // namespace

NoteAliasing analyse(const std::vector<float>& x, size_t skip, double rate, const std::vector<double>& lines,
                     double tolerance, double upTo) {
    NoteAliasing r;
    if (x.size() < skip + kWindow) return r;
    std::vector<std::complex<double>> a(kWindow);
    // Four-term Blackman-Harris: side lobes 92 dB down.
    double windowSum = 0.0;
    for (int k = 0; k < kWindow; ++k) {
        const double t = 2.0 * kPi * k / (kWindow - 1);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        windowSum += w;
        a[static_cast<size_t>(k)] = w * static_cast<double>(x[skip + static_cast<size_t>(k)]);
    }
    dsp::fft(a.data(), a.size());
    const double binHz = rate / kWindow;
    std::vector<bool> legit(kWindow / 2 + 1, false);
    for (double f : lines) {
        const int lo = std::max(0, static_cast<int>(std::floor((f - tolerance) / binHz)));
        const int hi = std::min(kWindow / 2, static_cast<int>(std::ceil((f + tolerance) / binHz)));
        for (int b = lo; b <= hi; ++b) legit[static_cast<size_t>(b)] = true;
    }
    for (int b = 0; b * binHz < 20.0; ++b) legit[static_cast<size_t>(b)] = true;
    // The anti-denormal offsets alternate in sign: a line at half the rate.
    for (int b = kWindow / 2; b >= 0 && b * binHz > 0.5 * rate - tolerance; --b) legit[static_cast<size_t>(b)] = true;
    std::vector<double> mag(kWindow / 2 + 1);
    for (int b = 0; b <= kWindow / 2; ++b) mag[static_cast<size_t>(b)] = 2.0 * std::abs(a[static_cast<size_t>(b)]) / windowSum;
    // A component is a peak of the spectrum: the skirt of a line that dies
    // away within the window falls from the line on both sides, reaching
    // past the tolerance without being anything of its own.
    const auto peak = [&](int b) {
        const double m = mag[static_cast<size_t>(b)];
        return (b == 0 || m > mag[static_cast<size_t>(b - 1)]) && (b == kWindow / 2 || m >= mag[static_cast<size_t>(b + 1)]);
    };
    double strongest = 0.0, alias = 0.0;
    for (int b = 0; b <= kWindow / 2 && b * binHz <= upTo; ++b) {
        const double m = mag[static_cast<size_t>(b)];
        if (legit[static_cast<size_t>(b)]) {
            strongest = std::max(strongest, m);
        } else if (m > alias && peak(b)) {
            alias = m;
            r.aliasHz = b * binHz;
        }
    }
    r.strongestDb = strongest > 0.0 ? 20.0 * std::log10(strongest) : -400.0;
    r.aliasDb = alias > 0.0 && strongest > 0.0 ? 20.0 * std::log10(alias / strongest) : -400.0;
    return r;
}

std::vector<double> voiceLines(const Varuzi& engine, double f0, double rate) {
    const PianoVoice& v = const_cast<Varuzi&>(engine).voice(0);
    const double limit = 0.49 * rate;
    const double partial = f0 * std::pow(2.0, (3102.0 + static_cast<double>(v.detune)) / 1200.0);
    std::vector<double> lines;
    for (double ratio : {17.56, 34.42, 56.9, 85.0, 118.72, 158.06})
        if (ratio * f0 < limit) lines.push_back(ratio * f0);
    const bool withPartial = partial < limit;
    for (int m = -40; m <= 40; ++m) {
        for (int n = withPartial ? -40 : 0; n <= (withPartial ? 40 : 0); ++n) {
            if (std::abs(m) + std::abs(n) > 40) continue;
            const double f = m * f0 + n * partial;
            if (f > 0.0 && f < 0.5 * rate) lines.push_back(f);
        }
    }
    return lines;
}

namespace {

/// One note held at velocity 127 on a fresh instance of the program, the
/// tremolo held and the filter's sweep held with its cutoff at `cutoffHz`
/// (negative: the sweep left running).
NoteAliasing measureNote(const std::string& fxpPath, int note, double cutoffHz, double upTo) {
    constexpr int32_t kBlock = 256;
    const size_t skip = 4096;  // past the onset
    const int32_t blocks = static_cast<int32_t>((skip + kWindow) / kBlock + 1);
    auto plugin = std::make_unique<BankPlugin>();
    plugin->loadProgram(fxpPath, false);
    // The tremolo scales the voices' sum after the drive: its sidebands
    // flank every line, alias or not, and are none themselves.
    for (int32_t index : {param::kTremoloDepth, param::kTremoloWheelDepth}) plugin->setParameter(index, 0.0f);
    if (cutoffHz >= 0.0) {
        for (int32_t index : {param::kLfoDepth, param::kWheelLfoDepth}) plugin->setParameter(index, 0.0f);
        if (const Parameter* cutoff = plugin->instrument.getParameterRecord(param::kCutoff))
            plugin->setParameter(param::kCutoff, std::clamp(cutoff->normalizedFor(static_cast<float>(cutoffHz)), 0.0f, 1.0f));
    }
    std::vector<float> l(static_cast<size_t>(blocks) * kBlock), r(l.size()), mono(l.size());
    for (int32_t b = 0; b < blocks; ++b) {
        std::vector<std::array<unsigned char, 3>> midi;
        if (b == 0) midi.push_back({0x90, static_cast<unsigned char>(note), 127});
        plugin->renderBlock(midi, &l[static_cast<size_t>(b) * kBlock], &r[static_cast<size_t>(b) * kBlock], kBlock);
    }
    for (size_t k = 0; k < l.size(); ++k) mono[k] = 0.5f * (l[k] + r[k]);
    double f0 = 0.0;
    for (int32_t i = 0; i < Varuzi::kVoiceCount; ++i)
        if (!plugin->instrument.voice(i).finished()) f0 = plugin->instrument.voice(i).fundamental();
    NoteAliasing a = analyse(mono, skip, kRate, voiceLines(plugin->instrument, f0, kRate), 40.0, upTo);
    a.note = note;
    return a;
}

}  // namespace

bool measureProgram(const std::string& fxpPath, int first, int last, std::vector<NoteAliasing>& out,
                    double upTo, bool still) {
    if (!platform::fileExists(fxpPath)) return false;
    // A swept filter modulates every line into sidebands, no aliases either;
    // it is held instead at points across its sweep (the wheel is down), or
    // with `still` at its cutoff. The filter is linear: what it raises at a
    // point of the sweep it raises there however fast it moves; and where it
    // shuts the note it shuts what folds with it.
    std::vector<double> cutoffs{-1.0};
    {
        BankPlugin program;
        program.loadProgram(fxpPath, false);
        Varuzi& v = program.instrument;
        const double cutoff = v.getParameterValue(param::kCutoff), depth = std::fabs(v.getParameterValue(param::kLfoDepth));
        if (v.getParameterValue(param::kFilterOnOff) >= 0.5f && (still || depth > 0.0)) {
            cutoffs.clear();
            const int points = still || depth == 0.0 ? 1 : 5;
            for (int i = 0; i < points; ++i)
                cutoffs.push_back(points == 1 ? cutoff : cutoff + depth * (2.0 * i / (points - 1) - 1.0));
        }
    }
    for (int note = first; note <= last; ++note) {
        // The note's strongest line where the sweep lets it through most, its
        // strongest alias where the sweep raises that most.
        NoteAliasing worst;
        worst.note = note;
        double aliasLevel = -800.0;
        for (double c : cutoffs) {
            const NoteAliasing a = measureNote(fxpPath, note, c, upTo);
            if (a.aliasDb + a.strongestDb > aliasLevel) {
                aliasLevel = a.aliasDb + a.strongestDb;
                worst.aliasHz = a.aliasHz;
            }
            worst.strongestDb = std::max(worst.strongestDb, a.strongestDb);
        }
        worst.aliasDb = std::max(-400.0, aliasLevel - worst.strongestDb);
        out.push_back(worst);
    }
    return true;
}

}  // namespace bankaliasing
