#pragma once
// Helpers shared by the sound tests: a ready engine, block rendering with
// events at absolute frames, and pitch measurement from rendered audio.
#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/EngineEvent.h"
#include "instrument/Varuzi.h"

namespace soundtest {

struct TimedEvent {
    int32_t frame;  // absolute
    EngineEvent event;
};

inline TimedEvent noteOn(int32_t frame, int32_t note, int32_t velocity = 100) {
    EngineEvent e;
    e.kind = EngineEvent::kNote;
    e.number = note;
    e.value = static_cast<float>(velocity) * kInv127;
    e.gate = 1.0f;
    return {frame, e};
}

inline TimedEvent noteOff(int32_t frame, int32_t note) {
    EngineEvent e;
    e.kind = EngineEvent::kNote;
    e.number = note;
    return {frame, e};
}

inline TimedEvent controller(int32_t frame, int32_t number, int32_t value) {
    EngineEvent e;
    e.kind = EngineEvent::kController;
    e.number = number;
    e.value = static_cast<float>(value) * kInv127;
    return {frame, e};
}

inline TimedEvent allNotesOff(int32_t frame) {
    EngineEvent e;
    e.kind = EngineEvent::kAllNotesOff;
    return {frame, e};
}

/// Pushes every value into the engine again, as the shell does after a
/// program load, and renders one empty block so that Voices is taken.
inline void applyAll(Varuzi& engine) {
    for (int32_t i = 0; i < Varuzi::kParameterCount; ++i) engine.setParameter(i, engine.getParameter(i));
    float l[4], r[4];
    float* out[2] = {l, r};
    engine.processReplacing(nullptr, out, 0);
}

/// An engine as the plug-in starts it: modules set up, rate set, defaults applied.
inline void prepare(Varuzi& engine, double rate = 44100.0) {
    engine.setSampleRate(rate);
    engine.setupModules();
    applyAll(engine);
}

struct Stereo {
    std::vector<float> left, right;
};

/// Renders `frames` samples in blocks of `block`, queueing each event in the
/// block that contains its frame (at the frame's offset inside the block).
/// afterBlock, when given, is called with each block's first frame and length
/// after the block has been rendered.
inline Stereo renderBlocks(Varuzi& engine, std::vector<TimedEvent> events, int32_t frames, int32_t block,
                           const std::function<void(int32_t, int32_t)>& afterBlock = {}) {
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    Stereo out;
    out.left.assign(static_cast<size_t>(frames), 0.0f);
    out.right.assign(static_cast<size_t>(frames), 0.0f);
    size_t next = 0;
    EngineEventList list;
    for (int32_t pos = 0; pos < frames; pos += block) {
        const int32_t n = std::min(block, frames - pos);
        list.clear();
        while (next < events.size() && events[next].frame < pos + n) {
            EngineEvent e = events[next].event;
            e.frame = events[next].frame - pos;
            list.push_back(e);
            ++next;
        }
        if (!list.empty()) engine.processEvents(list, n);
        float* outs[2] = {out.left.data() + pos, out.right.data() + pos};
        engine.processReplacing(nullptr, outs, n);
        if (afterBlock) afterBlock(pos, n);
    }
    return out;
}

/// Frequency from the rising zero crossings (linearly interpolated) of
/// x[from..to), by a least-squares line through the crossing times.
inline double measureFrequency(const std::vector<float>& x, double rate, size_t from, size_t to) {
    std::vector<double> times;
    for (size_t k = from + 1; k < to; ++k) {
        const double a = x[k - 1], b = x[k];
        if (a < 0.0 && b >= 0.0) times.push_back(static_cast<double>(k - 1) + a / (a - b));
    }
    if (times.size() < 3) return 0.0;
    const double n = static_cast<double>(times.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        const double xi = static_cast<double>(i), yi = times[i];
        sx += xi;
        sy += yi;
        sxx += xi * xi;
        sxy += xi * yi;
    }
    const double period = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return rate / period;
}

inline double cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

inline double rms(const std::vector<float>& x, size_t from, size_t to) {
    double s = 0.0;
    for (size_t k = from; k < to; ++k) s += static_cast<double>(x[k]) * x[k];
    return std::sqrt(s / static_cast<double>(to - from));
}

inline double maxAbsDiff(const std::vector<float>& a, const std::vector<float>& b) {
    double m = 0.0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) m = std::max(m, std::fabs(static_cast<double>(a[k]) - b[k]));
    return m;
}

inline double peak(const std::vector<float>& a) {
    double m = 0.0;
    for (float v : a) m = std::max(m, std::fabs(static_cast<double>(v)));
    return m;
}

/// True where float expressions are evaluated in single precision (SSE
/// arithmetic): the vector-lane and one-voice-at-a-time renders then agree bit
/// for bit; with x87 arithmetic they agree within float rounding.
constexpr bool kExactFloat =
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ == 0
    true;
#else
    false;
#endif

}  // namespace soundtest
