#pragma once
// Playing from the computer keyboard: two rows of keys, each a keyboard of
// its own an octave apart (Z S X D C ... for the lower, Q 2 W 3 E ... for the
// upper), the arrow keys for the octave (left, right) and the velocity
// (down, up, in steps), the space bar for the sustain pedal. Keys are given
// as their unshifted character (lower case) or one of the codes below; what
// they play goes out as MIDI through the sink.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class ComputerKeyboard {
public:
    enum : int32_t { kKeyLeft = 0x10001, kKeyRight, kKeyUp, kKeyDown, kKeySpace };
    static constexpr int kLowestBase = 0;    ///< C-1
    static constexpr int kHighestBase = 108; ///< C8: the upper row still reaches 127 in part
    static constexpr int kDefaultBase = 48;  ///< C3
    static constexpr int kVelocitySteps[] = {16, 32, 48, 64, 80, 96, 112, 127};
    static constexpr int kDefaultVelocityStep = 5;  ///< 96

    /// status, data1, data2
    using Sink = std::function<void(uint8_t, uint8_t, uint8_t)>;
    explicit ComputerKeyboard(Sink sink) : sink_(std::move(sink)) {}

    /// True when the key belongs to the keyboard (a repeat of a held key is
    /// used and plays nothing again).
    bool keyDown(int32_t key);
    bool keyUp(int32_t key);
    /// Lets go of every key and the pedal (the window lost the keyboard).
    void releaseAll();

    /// A note from the on-screen keys (mouse): sounds while held.
    void pressNote(int note);
    void releaseNote(int note);

    /// Semitones above the base for a key, or -1 when it plays nothing.
    static int noteOffset(int32_t key);
    /// The keys that play `offset` semitones above the base, the lower
    /// row's first (two where the rows overlap, none past the upper row).
    static std::string keysForOffset(int offset);

    /// The on-screen wheels, on channel 1: pitch bend 0 to 16383 (8192 in
    /// the middle) and the mod wheel (controller 1) 0 to 127; each sends
    /// only what changed.
    void setPitchBend(int value);
    void setModulation(int value);
    int pitchBend() const { return bend_; }
    int modulation() const { return modulation_; }
    /// -1 to 1 (a wheel's travel) as a pitch bend value: the ends are 0 and
    /// 16383, the middle 8192.
    static int pitchBendValue(float position);
    /// 0 to 1 as a mod wheel value, 0 to 127.
    static int modulationValue(float position);

    int baseNote() const { return base_; }
    void setBaseNote(int base);
    int velocity() const { return kVelocitySteps[velocityStep_]; }
    int velocityStep() const { return velocityStep_; }
    void setVelocityStep(int step);
    /// The step nearest `velocity` (the lower of two as near).
    void setVelocity(int velocity);
    void shiftOctave(int octaves) { setBaseNote(base_ + 12 * octaves); }
    bool sustain() const { return sustain_; }
    /// Notes sounding from keys or the mouse, for drawing.
    bool isHeld(int note) const;
    /// "C3" for MIDI note 48.
    static std::string noteName(int note);

private:
    void noteOn(int note);
    void noteOff(int note);

    Sink sink_;
    int base_ = kDefaultBase;
    int velocityStep_ = kDefaultVelocityStep;
    bool sustain_ = false;
    int bend_ = 8192;
    int modulation_ = 0;
    std::map<int32_t, int> heldKeys_;  ///< key -> the note it started
    int noteCount_[128] = {};          ///< presses holding each note
};
