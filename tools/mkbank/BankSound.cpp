#include "BankSound.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "BankPlugin.h"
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
// 1.7 kHz, a highpass at 38 Hz), designed for the rate.
std::array<Biquad, 2> kWeighting(double fs) {
    const double shelfGainDb = 3.99984385397, shelfQ = 0.7071752369554193, shelfHz = 1681.9744509555319;
    const double a = std::pow(10.0, shelfGainDb / 40.0);
    double w = 2.0 * kPi * shelfHz / fs, c = std::cos(w), alpha = std::sin(w) / (2.0 * shelfQ);
    const double ra = std::sqrt(a);
    const Biquad shelf = normalised(a * ((a + 1) + (a - 1) * c + 2 * ra * alpha), -2 * a * ((a - 1) + (a + 1) * c),
                                    a * ((a + 1) + (a - 1) * c - 2 * ra * alpha), (a + 1) - (a - 1) * c + 2 * ra * alpha,
                                    2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - 2 * ra * alpha);
    const double highQ = 0.5003270373253953, highHz = 38.13547087613982;
    w = 2.0 * kPi * highHz / fs;
    c = std::cos(w);
    alpha = std::sin(w) / (2.0 * highQ);
    const Biquad high = normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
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
            double peak = 0.0;
            for (size_t k = 0; k < left.size(); ++k) peak = std::max({peak, std::fabs(double(left[k])), std::fabs(double(right[k]))});
            sound.chordPeakDb = std::max(sound.chordPeakDb, peak > 0.0 ? 20.0 * std::log10(peak) : -400.0);
        }
    }
    // The phrase, mod wheel down.
    auto plugin = std::make_unique<BankPlugin>();
    plugin->loadProgram(fxpPath, false);
    std::vector<std::pair<int32_t, Midi>> events;
    for (const Note& n : phraseNotes()) {
        events.push_back({blockAt(n.start), {{0x90, static_cast<unsigned char>(n.note), static_cast<unsigned char>(n.velocity)}}});
        events.push_back({blockAt(n.start + n.length), {{0x80, static_cast<unsigned char>(n.note), 0}}});
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    play(*plugin, events, kPhraseSeconds, left, right);
    sound.loudness = loudnessOf(left, right);
    sound.features = featuresOf(left, right);
    return true;
}

double difference(const Sound& a, const Sound& b) {
    double d = 0.0;
    for (size_t i = 0; i < a.features.size() && i < b.features.size(); ++i)
        d = std::max(d, std::fabs(a.features[i] - b.features[i]));
    return d;
}

}  // namespace banksound
