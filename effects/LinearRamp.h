#pragma once
#include <algorithm>
#include <cstdint>

/// A control value (a gain, a depth) that reaches a new target in a straight
/// line over a fixed number of samples instead of in one step, so that
/// automation does not zip. The kernel that reads it takes the moving part of
/// a run sample by sample and the rest at the settled value:
///
///   const int32_t m = ramp.movingFrames(frames);
///   float g = ramp.value();
///   for (k < m) { g += ramp.step(); ... g ... }
///   ramp.advanced(g, m);
///   for (m <= k < frames) { ... ramp.value() ... }
///
/// The value steps once per sample, whatever the runs are, so the result does
/// not depend on where a block is cut; the last step lands on the target.
///
/// A controller ridden in steps (a 7-bit fader: one new target every few
/// milliseconds) would give a staircase of short ramps, whose corners
/// modulate the signal audibly. Where the caller reports the samples it
/// renders (passed) and sets a longest ride step (setRideLength), a new
/// target that comes within that time of the previous one takes a ramp as
/// long as the time between them: the steps of an even ride join into one
/// straight line. A target after a longer pause takes the plain length.
class LinearRamp {
public:
    explicit LinearRamp(int32_t length = 1) { setLength(length); }

    /// Seconds between the steps of a ride that are still joined (longer
    /// pauses take the plain length).
    static constexpr double kRideSeconds = 0.1;

    /// Whole samples in `seconds` at `rate` (at least 1).
    static int32_t framesFor(double seconds, double rate) {
        const double n = seconds * rate + 0.5;
        return n >= 1.0 && n < 1e9 ? static_cast<int32_t>(n) : 1;
    }

    /// Samples per ramp (at least 1); a ramp under way keeps its own.
    void setLength(int32_t frames) { length_ = std::max<int32_t>(1, frames); }
    int32_t length() const { return length_; }
    /// The longest time between two steps of a ride that are joined (0: none
    /// are; ramps then always take length()).
    void setRideLength(int32_t frames) { rideLength_ = std::max<int32_t>(0, frames); }
    int32_t rideLength() const { return rideLength_; }

    /// Value and target at once, no ramp.
    void jump(float target) {
        value_ = target;
        target_ = target;
        step_ = 0.0f;
        remaining_ = 0;
        sinceTarget_ = kLongAgo;
    }
    /// A full ramp of `frames` (at least 1) from the current value to
    /// `target`, even if that is the target already (two ramps started
    /// together stay in step).
    void start(float target, int32_t frames) {
        frames = std::max<int32_t>(1, frames);
        target_ = target;
        sinceTarget_ = 0;
        if (frames == 1) {  // lands exactly, as a jump would
            value_ = target;
            step_ = 0.0f;
            remaining_ = 0;
            return;
        }
        step_ = (target - value_) / static_cast<float>(frames);
        remaining_ = frames;
        if (!(step_ - step_ == 0.0f)) jump(target);  // from or to a value that is not finite
    }
    void start(float target) { start(target, nextLength()); }
    /// The length a ramp started now takes: the time since the last new
    /// target within a ride, else length().
    int32_t nextLength() const {
        return sinceTarget_ <= rideLength_ ? std::max(length_, sinceTarget_) : length_;
    }
    /// Starts a ramp when the target is a new one.
    void follow(float target) {
        if (target != target_) start(target);
    }
    /// The caller rendered `frames` samples (moving or not) since the last
    /// call: the time since the last new target.
    void passed(int32_t frames) {
        if (frames > 0) sinceTarget_ = sinceTarget_ > kLongAgo - frames ? kLongAgo : sinceTarget_ + frames;
    }

    float value() const { return value_; }
    float target() const { return target_; }
    float step() const { return step_; }
    bool moving() const { return remaining_ > 0; }
    /// How many of the next `frames` samples still move.
    int32_t movingFrames(int32_t frames) const { return std::max<int32_t>(0, std::min(frames, remaining_)); }
    /// The caller stepped `frames` (at most movingFrames) samples to `value`.
    void advanced(float value, int32_t frames) {
        if (frames <= 0) return;
        remaining_ -= frames;
        value_ = remaining_ > 0 ? value : target_;
        if (remaining_ <= 0) {
            remaining_ = 0;
            step_ = 0.0f;
        }
    }

private:
    float value_ = 0.0f;
    float target_ = 0.0f;
    float step_ = 0.0f;
    int32_t remaining_ = 0;
    int32_t length_ = 1;
    int32_t rideLength_ = 0;
    static constexpr int32_t kLongAgo = 1 << 30;
    int32_t sinceTarget_ = kLongAgo;
};
