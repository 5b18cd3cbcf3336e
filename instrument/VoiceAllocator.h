#pragma once
#include <cstdint>

#include "engine/ParameterTable.h"

/// Hands voices of a fixed pool to notes and takes them back. Three ordered
/// lists of (note, voice) pairs: free voices, held voices (key down, oldest
/// first) and released voices (key up, still sounding, oldest first). Every
/// voice below the polyphony is in exactly one list. No allocation: each list
/// is a fixed array.
class VoiceAllocator {
public:
    static constexpr int32_t kCapacity = param::kMaxPolyphony;

    struct Entry {
        int32_t note = 0;
        int32_t voice = 0;
    };

    /// A short list with appends at the back and removal anywhere.
    class List {
    public:
        int32_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        const Entry& operator[](int32_t i) const { return entries_[i]; }
        const Entry& front() const { return entries_[0]; }
        const Entry& back() const { return entries_[size_ - 1]; }
        void clear() { size_ = 0; }
        void pushBack(Entry e) {
            if (size_ < kCapacity) entries_[size_++] = e;
        }
        void removeAt(int32_t i);
        /// Removes every entry whose voice is at or above `voice`.
        void removeVoicesFrom(int32_t voice);
        /// Position of the first entry with this voice (or note), or -1.
        int32_t findVoice(int32_t voice) const;
        int32_t findNote(int32_t note) const;

    private:
        Entry entries_[kCapacity];
        int32_t size_ = 0;
    };

    /// Clamped to 0..kCapacity. The polyphony is lowered to it if above, and the free
    /// list refilled with the voices below the polyphony (never with voices
    /// that the engine does not render).
    void setMaxVoices(int32_t n);
    /// polyphony = min(n, maxVoices); free = voices 0..polyphony-1 in order;
    /// held and released emptied.
    void setPolyphony(int32_t n);
    /// Changes the polyphony and keeps every note: entries of voices at or
    /// above n leave the lists, voices newly below it join the back of free.
    void changePolyphony(int32_t n);
    /// Forgets every note: the held voices join the back of released (in
    /// order) and no note-off finds them; the free voices stay free, so that
    /// new notes take silent voices before sounding ones.
    void releaseAll();
    /// The voice for a new note: the most recently freed voice, else the one
    /// released longest ago, else the oldest held (stealing), else 0.
    int32_t noteOn(int32_t note);
    /// Releases the oldest held entry of this note; -1 when none is held.
    int32_t noteOff(int32_t note);
    /// Moves the voice from released to the back of free, if it is released.
    void voiceFinished(int32_t voice);
    /// The voice was silenced whatever its key: moved from held or released to
    /// the back of free (its note's later note-off then finds nothing).
    void voiceStopped(int32_t voice);

    int32_t maxVoices() const { return maxVoices_; }
    int32_t polyphony() const { return polyphony_; }
    const List& freeList() const { return free_; }
    const List& heldList() const { return held_; }
    const List& releasedList() const { return released_; }

private:
    int32_t maxVoices_ = kCapacity;
    int32_t polyphony_ = 0;
    List free_;
    List held_;
    List released_;
};
