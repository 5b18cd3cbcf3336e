/*
 * Turns key presses, mouse notes and wheel moves into MIDI messages for the sink. Computer keys
 * and the mouse meet in noteOn and noteOff, which share one count per note, so a note held from
 * two places starts once and ends with the last release. Each held key remembers the note it
 * started, so changing the octave meanwhile leaves no note hanging. The wheels and the pedal keep
 * their last state and send only changes.
 */
#include "tools/play/ComputerKeyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Semitones from C: the lower row with its black keys on the row above,
// then the upper row one octave higher with its black keys on the digits.
const char* const kLowerRow = "zsxdcvgbhnjm,l.;/";
// The place in the string is the semitone: this row covers offsets 12 to 31, the lower one 0 to
// 16, so ',' and 'q' both give 12.
const char* const kUpperRow = "q2w3er5t6y7ui9o0p[=]";
}  // namespace

int ComputerKeyboard::noteOffset(int32_t key) {
    // Zero must not reach strchr, which would find the string's terminator, and the arrow codes
    // would be cut down to other characters by the cast.
    if (key <= 0 || key > 127) return -1;
    const char c = static_cast<char>(key);
    if (const char* at = std::strchr(kLowerRow, c)) return int(at - kLowerRow);
    if (const char* at = std::strchr(kUpperRow, c)) return 12 + int(at - kUpperRow);
    return -1;
}

std::string ComputerKeyboard::keysForOffset(int offset) {
    std::string keys;
    if (offset >= 0 && offset < int(std::strlen(kLowerRow))) keys += kLowerRow[offset];
    if (offset >= 12 && offset < 12 + int(std::strlen(kUpperRow))) keys += kUpperRow[offset - 12];
    return keys;
}

void ComputerKeyboard::setPitchBend(int value) {
    value = std::min(std::max(value, 0), 16383);
    if (value == bend_) return;
    bend_ = value;
    // Fourteen bits in two halves, the low seven first: 8192 goes out as 0 and 64.
    sink_(0xE0, uint8_t(value & 0x7F), uint8_t(value >> 7));
}

void ComputerKeyboard::setModulation(int value) {
    value = std::min(std::max(value, 0), 127);
    if (value == modulation_) return;
    modulation_ = value;
    sink_(0xB0, 1, uint8_t(value));
}

int ComputerKeyboard::pitchBendValue(float position) {
    position = std::min(std::max(position, -1.0f), 1.0f);
    // 8192 steps below the middle, 8191 above.
    return 8192 + int(std::lround(position * (position < 0.0f ? 8192.0f : 8191.0f)));
}

int ComputerKeyboard::modulationValue(float position) {
    return int(std::lround(std::min(std::max(position, 0.0f), 1.0f) * 127.0f));
}

void ComputerKeyboard::setBaseNote(int base) {
    base_ = std::min(std::max(base, kLowestBase), kHighestBase);
}

void ComputerKeyboard::setVelocityStep(int step) {
    velocityStep_ = std::min(std::max(step, 0), int(sizeof kVelocitySteps / sizeof kVelocitySteps[0]) - 1);
}

void ComputerKeyboard::setVelocity(int velocity) {
    int best = 0;
    // The strict < keeps the lower step on a tie: 40 gives 32, not 48.
    for (int i = 1; i < int(sizeof kVelocitySteps / sizeof kVelocitySteps[0]); ++i)
        if (std::abs(kVelocitySteps[i] - velocity) < std::abs(kVelocitySteps[best] - velocity)) best = i;
    velocityStep_ = best;
}

void ComputerKeyboard::noteOn(int note) {
    // A high base plus an offset can pass 127; such keys stay silent.
    if (note < 0 || note > 127) return;
    if (noteCount_[note]++ == 0) sink_(0x90, uint8_t(note), uint8_t(velocity()));
}

void ComputerKeyboard::noteOff(int note) {
    if (note < 0 || note > 127 || noteCount_[note] == 0) return;
    if (--noteCount_[note] == 0) sink_(0x80, uint8_t(note), 0);
}

bool ComputerKeyboard::keyDown(int32_t key) {
    switch (key) {
        case kKeyLeft: shiftOctave(-1); return true;
        case kKeyRight: shiftOctave(1); return true;
        case kKeyDown: setVelocityStep(velocityStep_ - 1); return true;
        case kKeyUp: setVelocityStep(velocityStep_ + 1); return true;
        case kKeySpace:
            if (!sustain_) sink_(0xB0, 64, 127);
            sustain_ = true;
            return true;
        default: break;
    }
    const int offset = noteOffset(key);
    if (offset < 0) return false;
    // Without this, a repeat would raise the note's count again, and one release could no longer
    // end it.
    if (heldKeys_.count(key)) return true;  // a repeat
    const int note = base_ + offset;
    heldKeys_[key] = note;
    noteOn(note);
    return true;
}

bool ComputerKeyboard::keyUp(int32_t key) {
    if (key == kKeySpace) {
        if (sustain_) sink_(0xB0, 64, 0);
        sustain_ = false;
        return true;
    }
    const auto held = heldKeys_.find(key);
    // Keys that play or shift are reported as used even with no note to end.
    if (held == heldKeys_.end()) return noteOffset(key) >= 0 || (key >= kKeyLeft && key <= kKeyDown);
    // The note it started, whatever the octave is now.
    noteOff(held->second);
    heldKeys_.erase(held);
    return true;
}

// Keys go first, then what the mouse still holds. Setting the count to 1 makes noteOff send
// exactly one message, however many presses there were.
void ComputerKeyboard::releaseAll() {
    for (const auto& held : heldKeys_) noteOff(held.second);
    heldKeys_.clear();
    for (int note = 0; note < 128; ++note)
        if (noteCount_[note] > 0) {
            noteCount_[note] = 1;
            noteOff(note);
        }
    if (sustain_) sink_(0xB0, 64, 0);
    sustain_ = false;
}

void ComputerKeyboard::pressNote(int note) { noteOn(note); }
void ComputerKeyboard::releaseNote(int note) { noteOff(note); }

bool ComputerKeyboard::isHeld(int note) const { return note >= 0 && note < 128 && noteCount_[note] > 0; }

std::string ComputerKeyboard::noteName(int note) {
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (note < 0 || note > 127) return "?";
    return std::string(names[note % 12]) + std::to_string(note / 12 - 1);
}
