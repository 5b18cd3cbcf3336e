#include "BankSound.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <utility>

#include "BankPlugin.h"
#include "dsp/Fft.h"
#include "platform/Directory.h"

namespace banksound {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kBlock = 256;
using Midi = std::vector<std::array<unsigned char, 3>>;

struct Note {
    double start, length;
    int note, velocity;
};

// Two bars of a slow tune: a melody over four-note chords, velocities from
// soft to firm, a bass note, and the last chord let ring.
const std::vector<Note>& phraseNotes() {
    static const std::vector<Note> notes = {
        {0.0, 1.1, 48, 70},  {0.0, 1.1, 52, 64},  {0.0, 1.1, 55, 64},  {0.0, 1.1, 59, 64},  {0.0, 0.5, 76, 92},
        {0.6, 0.5, 74, 80},  {1.2, 1.1, 45, 72},  {1.2, 1.1, 60, 62},  {1.2, 1.1, 64, 62},  {1.2, 1.1, 67, 62},
        {1.2, 0.5, 72, 100}, {1.8, 0.3, 71, 76},  {2.1, 0.3, 69, 84},  {2.4, 1.1, 50, 74},  {2.4, 1.1, 57, 60},
        {2.4, 1.1, 60, 60},  {2.4, 1.1, 65, 60},  {2.4, 0.5, 69, 96},  {3.0, 0.5, 67, 70},  {3.6, 2.0, 43, 80},
        {3.6, 2.0, 55, 66},  {3.6, 2.0, 59, 66},  {3.6, 2.0, 62, 66},  {3.6, 2.0, 65, 66},  {3.6, 2.0, 71, 88},
    };
    return notes;
}
constexpr double kPhraseSeconds = 6.5;

// Eight seconds with the sustain pedal: runs into the top octaves and full
// chords at velocities up to 127, the pedal changed once (the wheel stays
// down: the chord's peak covers it).
const std::vector<Note>& pedalNotes() {
    static const std::vector<Note> notes = {
        {0.0, 0.9, 48, 90},   {0.0, 0.9, 55, 84},   {0.0, 0.9, 64, 88},   {0.0, 0.9, 72, 100},  {0.5, 0.3, 84, 110},
        {0.9, 0.3, 88, 120},  {1.2, 0.4, 91, 127},  {1.6, 0.9, 53, 96},   {1.6, 0.9, 60, 96},   {1.6, 0.9, 69, 96},
        {1.6, 0.9, 76, 96},   {2.2, 0.3, 96, 120},  {2.5, 0.3, 93, 105},  {2.8, 0.5, 100, 127}, {3.4, 0.5, 50, 110},
        {3.4, 0.5, 57, 110},  {3.4, 0.5, 65, 110},  {3.4, 0.5, 74, 110},  {4.0, 1.2, 43, 127},  {4.0, 1.2, 55, 127},
        {4.0, 1.2, 62, 127},  {4.0, 1.2, 71, 127},  {4.6, 0.3, 86, 100},  {5.0, 0.3, 89, 115},  {5.4, 0.5, 95, 127},
        {5.8, 0.3, 103, 118}, {6.0, 1.5, 48, 120},  {6.0, 1.5, 60, 120},  {6.0, 1.5, 67, 120},  {6.0, 1.5, 76, 120},
        {6.0, 1.5, 84, 120},
    };
    return notes;
}
constexpr double kPedalSeconds = 8.0;

// One render of `seconds` in blocks, the messages of each block at its start;
// `silence` seconds before it leave the oscillators somewhere else.
void play(BankPlugin& plugin, const std::vector<std::pair<int32_t, Midi>>& events, double seconds,
          std::vector<float>& left, std::vector<float>& right, double silence = 0.0) {
    std::vector<float> scratchL(kBlock), scratchR(kBlock);
    for (int32_t b = 0; b < static_cast<int32_t>(silence * kRate / kBlock); ++b)
        plugin.renderBlock({}, scratchL.data(), scratchR.data(), kBlock);
    const int32_t blocks = static_cast<int32_t>(seconds * kRate / kBlock);
    left.assign(static_cast<size_t>(blocks) * kBlock, 0.0f);
    right.assign(left.size(), 0.0f);
    size_t next = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        Midi midi;
        while (next < events.size() && events[next].first <= b) {
            midi.insert(midi.end(), events[next].second.begin(), events[next].second.end());
            ++next;
        }
        plugin.renderBlock(midi, &left[static_cast<size_t>(b) * kBlock], &right[static_cast<size_t>(b) * kBlock],
                           kBlock);
    }
}

int32_t blockAt(double seconds) { return static_cast<int32_t>(std::lround(seconds * kRate / kBlock)); }

// A biquad in direct form I, in double precision.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The loudness weighting of broadcast metering (a +4 dB shelf above about
// 1.7 kHz, a highpass at 38 Hz), designed for the rate by the bilinear
// transform that gives the standard's own coefficients at 48 kHz.
std::array<Biquad, 2> kWeighting(double fs) {
    const double shelfGainDb = 3.99984385397, shelfQ = 0.7071752369554193, shelfHz = 1681.9744509555319;
    const double vh = std::pow(10.0, shelfGainDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double k = std::tan(kPi * shelfHz / fs);
    const Biquad shelf = normalised(vh + vb * k / shelfQ + k * k, 2.0 * (k * k - vh), vh - vb * k / shelfQ + k * k,
                                    1.0 + k / shelfQ + k * k, 2.0 * (k * k - 1.0), 1.0 - k / shelfQ + k * k);
    const double highQ = 0.5003270373253953, highHz = 38.13547087613982;
    k = std::tan(kPi * highHz / fs);
    const double a0 = 1.0 + k / highQ + k * k;
    const Biquad high = Biquad{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / highQ + k * k) / a0};
    return {shelf, high};
}

// Integrated loudness as broadcast meters measure it: K-weighted power in
// 400 ms blocks (overlapping by three quarters), the blocks below -70 LUFS and
// then those 10 LU below the mean of the rest left out.
double loudnessOf(const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<double> power(left.size(), 0.0);
    for (const std::vector<float>* channel : {&left, &right}) {
        std::array<Biquad, 2> k = kWeighting(kRate);
        for (size_t i = 0; i < channel->size(); ++i) {
            const double z = k[1].run(k[0].run((*channel)[i]));
            power[i] += z * z;
        }
    }
    const size_t block = kRate * 2 / 5, hop = block / 4;
    std::vector<double> blocks;
    for (size_t at = 0; at + block <= power.size(); at += hop) {
        double sum = 0.0;
        for (size_t i = at; i < at + block; ++i) sum += power[i];
        blocks.push_back(sum / static_cast<double>(block));
    }
    auto lufs = [](double p) { return p > 0.0 ? -0.691 + 10.0 * std::log10(p) : -400.0; };
    auto gatedMean = [&](double gate) {
        double sum = 0.0;
        size_t n = 0;
        for (double b : blocks)
            if (lufs(b) > gate) sum += b, ++n;
        return n ? sum / static_cast<double>(n) : 0.0;
    };
    return lufs(gatedMean(lufs(gatedMean(-70.0)) - 10.0));
}

double db(double power) { return power > 1e-30 ? 10.0 * std::log10(power) : -300.0; }

// The peak between the samples, as a true-peak meter reads it: four times
// oversampled by a windowed sinc (31 taps per phase), looked at only around
// samples within 6 dB of the sample peak, where a higher one can lie.
double truePeakOf(const std::vector<float>& left, const std::vector<float>& right) {
    constexpr int kTaps = 15, kPhases = 4;
    static const std::vector<double> kernel = [] {
        std::vector<double> h(static_cast<size_t>(kPhases * (2 * kTaps + 1)));
        for (int p = 0; p < kPhases; ++p)
            for (int t = -kTaps; t <= kTaps; ++t) {
                const double x = static_cast<double>(t) - static_cast<double>(p) / kPhases;
                const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
                const double w = 0.5 + 0.5 * std::cos(kPi * x / (kTaps + 1));
                h[static_cast<size_t>(p * (2 * kTaps + 1) + t + kTaps)] = sinc * w;
            }
        return h;
    }();
    double peak = 0.0;
    for (const std::vector<float>* channel : {&left, &right}) {
        const std::vector<float>& x = *channel;
        double samplePeak = 0.0;
        for (float v : x) samplePeak = std::max(samplePeak, std::fabs(static_cast<double>(v)));
        peak = std::max(peak, samplePeak);
        const long n = static_cast<long>(x.size());
        for (long k = 0; k < n; ++k) {
            if (std::fabs(static_cast<double>(x[static_cast<size_t>(k)])) < 0.5 * samplePeak) continue;
            // Between sample k and k + 1.
            for (int p = 1; p < kPhases; ++p) {
                double y = 0.0;
                for (int t = -kTaps; t <= kTaps; ++t) {
                    const long at = k - t;
                    if (at < 0 || at >= n) continue;
                    y += kernel[static_cast<size_t>(p * (2 * kTaps + 1) + t + kTaps)] * x[static_cast<size_t>(at)];
                }
                peak = std::max(peak, std::fabs(y));
            }
        }
    }
    return peak > 0.0 ? 20.0 * std::log10(peak) : -400.0;
}

// Radix-2 FFT in place (n a power of two).
void fft(std::vector<std::complex<double>>& a) { dsp::fft(a.data(), a.size()); }

double rmsOf(const std::vector<float>& left, const std::vector<float>& right, double from, double to) {
    const size_t a = static_cast<size_t>(from * kRate), b = std::min(left.size(), static_cast<size_t>(to * kRate));
    double e = 0.0;
    for (size_t k = a; k < b; ++k) {
        const double m = 0.5 * (static_cast<double>(left[k]) + right[k]);
        e += m * m;
    }
    return b > a ? std::sqrt(e / static_cast<double>(b - a)) : 0.0;
}

// Octave bands by pairs of second-order band passes, their power against the
// whole; side against mid; and the level's course: the spread of 50 ms levels
// over the last chord (tremolo, sweeps) and how far that chord falls in its
// first second (the decay).
std::vector<double> featuresOf(const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<double> features;
    double total = 0.0, mid = 0.0, side = 0.0;
    for (size_t k = 0; k < left.size(); ++k) {
        const double m = 0.5 * (left[k] + right[k]), s = 0.5 * (left[k] - right[k]);
        mid += m * m;
        side += s * s;
    }
    total = mid + side;
    for (double centre = 62.5; centre < 9000.0; centre *= 2.0) {
        const double w = 2.0 * kPi * centre / kRate, alpha = std::sin(w) / (2.0 * 1.41);
        Biquad first = normalised(alpha, 0, -alpha, 1 + alpha, -2 * std::cos(w), 1 - alpha), second = first;
        double power = 0.0;
        for (size_t k = 0; k < left.size(); ++k) {
            const double y = second.run(first.run(0.5 * (left[k] + right[k])));
            power += y * y;
        }
        features.push_back(db(power / total));
    }
    features.push_back(std::max(-40.0, db(side / std::max(mid, 1e-30))));
    // 10 ms levels of one side over the last chord, its attack left out: a
    // line through them (dB against time) is the decay, what is left around
    // the line the motion of tremolo, pan or sweep.
    const size_t from = static_cast<size_t>(blockAt(3.7)) * kBlock, window = kRate / 100;
    std::vector<double> levels;
    for (size_t at = from; at + window <= std::min(left.size(), from + 2 * kRate); at += window) {
        double e = 0.0;
        for (size_t k = at; k < at + window; ++k) e += double(left[k]) * left[k];  // one side: a pan moves it
        levels.push_back(std::max(-120.0, db(e / window)));
    }
    const double n = static_cast<double>(levels.size());
    double st = 0.0, sl = 0.0, stt = 0.0, stl = 0.0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const double t = static_cast<double>(i) * 0.01;
        st += t;
        sl += levels[i];
        stt += t * t;
        stl += t * levels[i];
    }
    const double slope = n > 2 ? (n * stl - st * sl) / (n * stt - st * st) : 0.0;
    const double offset = n > 0 ? (sl - slope * st) / n : 0.0;
    double residual = 0.0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const double r = levels[i] - (offset + slope * static_cast<double>(i) * 0.01);
        residual += r * r;
    }
    features.push_back(4.0 * std::sqrt(residual / std::max(1.0, n)));
    features.push_back(-slope);
    return features;
}

}  // namespace

const std::vector<int>& chordNotes() {
    static const std::vector<int> notes = {36, 48, 55, 60, 64, 67, 72, 76, 79, 84};
    return notes;
}

std::vector<std::string> featureNames() {
    std::vector<std::string> names;
    for (int centre = 63; centre < 9000; centre *= 2) names.push_back(std::to_string(centre) + " Hz");
    names.insert(names.end(), {"side", "motion", "decay"});
    return names;
}

bool measure(const std::string& fxpPath, Sound& sound) {
    if (!platform::fileExists(fxpPath)) return false;
    std::vector<float> left, right;
    // The chord: held two seconds, with the wheel down and up, starting where
    // one of three rests of different lengths left the oscillators.
    sound.chordPeakDb = -400.0;
    sound.truePeakDb = -400.0;
    for (int wheel : {0, 127}) {
        for (double rest : {0.0, 0.37, 1.13}) {
            auto plugin = std::make_unique<BankPlugin>();
            plugin->loadProgram(fxpPath, false);
            Midi start = {{0xB0, 1, static_cast<unsigned char>(wheel)}};
            Midi stop;
            for (int note : chordNotes()) {
                start.push_back({0x90, static_cast<unsigned char>(note), 127});
                stop.push_back({0x80, static_cast<unsigned char>(note), 0});
            }
            play(*plugin, {{0, start}, {blockAt(2.0), stop}}, 2.5, left, right, rest);
            if (wheel == 0 && rest == 0.0) sound.chordLoudness = loudnessOf(left, right);
            sound.truePeakDb = std::max(sound.truePeakDb, truePeakOf(left, right));
            double peak = 0.0;
            for (size_t k = 0; k < left.size(); ++k) peak = std::max({peak, std::fabs(double(left[k])), std::fabs(double(right[k]))});
            sound.chordPeakDb = std::max(sound.chordPeakDb, peak > 0.0 ? 20.0 * std::log10(peak) : -400.0);
        }
    }
    // The phrase, mod wheel down.
    auto plugin = std::make_unique<BankPlugin>();
    plugin->loadProgram(fxpPath, false);
    auto notesOf = [](const std::vector<Note>& notes) {
        std::vector<std::pair<int32_t, Midi>> events;
        for (const Note& n : notes) {
            events.push_back(
                {blockAt(n.start), {{0x90, static_cast<unsigned char>(n.note), static_cast<unsigned char>(n.velocity)}}});
            events.push_back({blockAt(n.start + n.length), {{0x80, static_cast<unsigned char>(n.note), 0}}});
        }
        return events;
    };
    std::vector<std::pair<int32_t, Midi>> events = notesOf(phraseNotes());
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    play(*plugin, events, kPhraseSeconds, left, right);
    sound.loudness = loudnessOf(left, right);
    sound.features = featuresOf(left, right);
    sound.truePeakDb = std::max(sound.truePeakDb, truePeakOf(left, right));
    sound.sideMidDb = sound.features[sound.features.size() - 3];

    // The pedalled phrase.
    plugin = std::make_unique<BankPlugin>();
    plugin->loadProgram(fxpPath, false);
    events = notesOf(pedalNotes());
    for (const auto& cc : std::vector<std::pair<double, std::array<unsigned char, 3>>>{
             {0.0, {0xB0, 64, 127}}, {3.9, {0xB0, 64, 0}}, {4.0, {0xB0, 64, 127}}, {7.5, {0xB0, 64, 0}}})
        events.push_back({blockAt(cc.first), {cc.second}});
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    play(*plugin, events, kPedalSeconds, left, right);
    sound.pedalLoudness = loudnessOf(left, right);
    sound.truePeakDb = std::max(sound.truePeakDb, truePeakOf(left, right));

    // Single held notes: the decay by key, the velocity range, the darkening.
    auto hold = [&](int note, int velocity, double seconds) {
        auto p = std::make_unique<BankPlugin>();
        p->loadProgram(fxpPath, false);
        play(*p, {{0, {{0x90, static_cast<unsigned char>(note), static_cast<unsigned char>(velocity)}}}}, seconds, left,
             right);
    };
    for (int i = 0; i < 3; ++i) {
        hold(kDecayKeys[i], 100, 0.9);
        sound.decayDb[i] = 20.0 * std::log10(std::max(1e-12, rmsOf(left, right, 0.84, 0.86)) /
                                             std::max(1e-12, rmsOf(left, right, 0.09, 0.11)));
    }
    hold(60, 20, 0.5);
    const double soft = rmsOf(left, right, 0.0, 0.5);
    hold(60, 127, 0.5);
    sound.velocityRangeDb = 20.0 * std::log10(std::max(1e-12, rmsOf(left, right, 0.0, 0.5)) / std::max(1e-12, soft));
    sound.darkeningDb = 1e9;
    for (int note : {60, 84}) {
        for (int velocity : {100, 127}) {
            const std::vector<Bands> b = heldNoteBands(fxpPath, note, velocity, {0.15, 0.95});
            const double fall = darkeningDb(b[0], b[1]);
            sound.darkeningDb = std::min(sound.darkeningDb, fall);
            if (note == 60 && velocity == 127) sound.darkeningC4Db = fall;
        }
    }
    return true;
}

double integratedLoudness(const std::vector<float>& left, const std::vector<float>& right) {
    return loudnessOf(left, right);
}

double truePeakDb(const std::vector<float>& left, const std::vector<float>& right) { return truePeakOf(left, right); }

const char* pieceName(int piece) {
    static const char* const kNames[kPieces] = {"phrase", "pedalled", "chord"};
    return piece >= 0 && piece < kPieces ? kNames[piece] : "";
}

double pieceLoudness(const Sound& sound, int piece) {
    switch (piece) {
        case 0: return sound.loudness;
        case 1: return sound.pedalLoudness;
        default: return sound.chordLoudness;
    }
}

Bands bandsAt(const std::vector<float>& left, const std::vector<float>& right, double seconds, double fundamentalHz) {
    constexpr size_t n = 4096;
    const double centreSample = seconds * kRate;
    if (!(centreSample >= n / 2) || centreSample + n / 2 > static_cast<double>(std::min(left.size(), right.size())))
        return {};  // the window does not lie within the signal
    std::vector<std::complex<double>> a(n);
    const size_t from = static_cast<size_t>(centreSample) - n / 2;
    for (size_t k = 0; k < n; ++k) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(k) / n);
        a[k] = w * 0.5 * (static_cast<double>(left[from + k]) + right[from + k]);
    }
    fft(a);
    double high = 0.0, fundamental = 0.0;
    const size_t first = static_cast<size_t>(std::max(kDarkeningHz, 1.5 * fundamentalHz) * n / kRate);
    // The anti-denormal offsets alternate in sign: a line at half the rate
    // (the window leaks it four bins down), none of the note's.
    for (size_t b = first; b < n / 2 - 4; ++b) high += std::norm(a[b]);
    const long centre = std::lround(std::min(fundamentalHz, 0.5 * kRate) * n / kRate);
    for (long b = std::max(1L, centre - 2); b <= std::min(centre + 2, static_cast<long>(n / 2)); ++b)
        fundamental += std::norm(a[static_cast<size_t>(b)]);
    return {db(high), db(fundamental)};
}

double darkeningDb(const Bands& start, const Bands& end) {
    const double startTop = start.highDb - start.fundamentalDb, endTop = end.highDb - end.fundamentalDb;
    return std::max(startTop - endTop, kDarkenedDb - (kInaudibleTopDb + endTop));
}

double darkeningDb(const std::vector<float>& left, const std::vector<float>& right, double fundamentalHz) {
    return darkeningDb(bandsAt(left, right, 0.15, fundamentalHz), bandsAt(left, right, 0.95, fundamentalHz));
}

std::vector<Bands> heldNoteBands(const std::string& fxpPath, int note, int velocity, const std::vector<double>& seconds) {
    if (!platform::fileExists(fxpPath)) return {};
    auto plugin = std::make_unique<BankPlugin>();
    plugin->loadProgram(fxpPath, false);
    std::vector<float> l(kBlock), r(kBlock);
    plugin->renderBlock({}, l.data(), r.data(), kBlock);  // the values reach the voices
    const PianoVoice& v = plugin->instrument.voice(0);
    const double f = 440.0 * std::pow(2.0, (note - 69 + v.coarse + v.fineTune / 100.0) / 12.0);
    double last = 0.0;
    for (double t : seconds) last = std::max(last, std::min(t, 4.0));
    plugin = std::make_unique<BankPlugin>();
    plugin->loadProgram(fxpPath, false);
    play(*plugin, {{0, {{0x90, static_cast<unsigned char>(note), static_cast<unsigned char>(velocity)}}}}, last + 0.15,
         l, r);
    std::vector<Bands> out;
    for (double t : seconds) out.push_back(bandsAt(l, r, std::min(t, 4.0), f));
    return out;
}

double difference(const Sound& a, const Sound& b) {
    double d = 0.0;
    for (size_t i = 0; i < a.features.size() && i < b.features.size(); ++i)
        d = std::max(d, std::fabs(a.features[i] - b.features[i]));
    return d;
}

}  // namespace banksound
