/*
 * Every operation moves (note, voice) entries between the free, held and released lists, so a
 * voice leaves one list as it enters another. A note takes its voice from free, then released,
 * then held. noteOff moves held to released, and voiceFinished moves released to free. List order
 * carries age, so each removal must keep the remaining order.
 */
#include "instrument/VoiceAllocator.h"

void VoiceAllocator::List::removeAt(int32_t i) {
    if (i < 0 || i >= size_) return;
    for (int32_t k = i + 1; k < size_; ++k) entries_[k - 1] = entries_[k];
    --size_;
}

// Compacts in place: kept never passes i, so no unread entry is overwritten. With voices 3, 0, 2
// and a limit of 2, only 0 stays.
void VoiceAllocator::List::removeVoicesFrom(int32_t voice) {
    int32_t kept = 0;
    for (int32_t i = 0; i < size_; ++i)
        if (entries_[i].voice < voice) entries_[kept++] = entries_[i];
    size_ = kept;
}

int32_t VoiceAllocator::List::findVoice(int32_t voice) const {
    for (int32_t i = 0; i < size_; ++i)
        if (entries_[i].voice == voice) return i;
    return -1;
}

int32_t VoiceAllocator::List::findNote(int32_t note) const {
    for (int32_t i = 0; i < size_; ++i)
        if (entries_[i].note == note) return i;
    return -1;
}

void VoiceAllocator::setMaxVoices(int32_t n) {
    if (n < 0) n = 0;
    if (n > kCapacity) n = kCapacity;
    maxVoices_ = n;
    // This empties held and released even when the polyphony keeps its value.
    setPolyphony(polyphony_ < n ? polyphony_ : n);
}

void VoiceAllocator::setPolyphony(int32_t n) {
    if (n < 0) n = 0;
    polyphony_ = n < maxVoices_ ? n : maxVoices_;
    free_.clear();
    held_.clear();
    released_.clear();
    for (int32_t i = 0; i < polyphony_; ++i) free_.pushBack(Entry{0, i});
}

void VoiceAllocator::changePolyphony(int32_t n) {
    if (n < 0) n = 0;
    if (n > maxVoices_) n = maxVoices_;
    free_.removeVoicesFrom(n);
    held_.removeVoicesFrom(n);
    released_.removeVoicesFrom(n);
    // Runs only when growing: from 4 to 6 it adds voices 4 and 5, and the next noteOn takes 5 from
    // the back.
    for (int32_t i = polyphony_; i < n; ++i) free_.pushBack(Entry{0, i});
    polyphony_ = n;
}

void VoiceAllocator::releaseAll() {
    for (int32_t i = 0; i < held_.size(); ++i) released_.pushBack(held_[i]);
    held_.clear();
}

int32_t VoiceAllocator::noteOn(int32_t note) {
    if (!free_.empty()) {
        Entry e = free_.back();
        // Free entries keep the note they last played, so it must be overwritten.
        e.note = note;
        free_.removeAt(free_.size() - 1);
        held_.pushBack(e);
        return e.voice;
    }
    if (!released_.empty()) {
        const Entry e{note, released_.front().voice};
        released_.removeAt(0);
        held_.pushBack(e);
        return e.voice;
    }
    if (!held_.empty()) {
        // The voice is copied first because removeAt shifts the entries. With polyphony 2, notes
        // 60 and 62 get voices 1 and 0; note 64 then steals voice 1, and noteOff(60) returns -1.
        const Entry e{note, held_.front().voice};
        held_.removeAt(0);
        held_.pushBack(e);
        return e.voice;
    }
    // Reached with polyphony 0; nothing is recorded.
    return 0;
}

int32_t VoiceAllocator::noteOff(int32_t note) {
    const int32_t i = held_.findNote(note);
    if (i < 0) return -1;
    const Entry e = held_[i];
    held_.removeAt(i);
    released_.pushBack(e);
    return e.voice;
}

void VoiceAllocator::voiceStopped(int32_t voice) {
    const int32_t i = held_.findVoice(voice);
    if (i < 0) {
        voiceFinished(voice);
        return;
    }
    const Entry e = held_[i];
    held_.removeAt(i);
    free_.pushBack(e);
}

void VoiceAllocator::voiceFinished(int32_t voice) {
    const int32_t i = released_.findVoice(voice);
    if (i < 0) return;
    const Entry e = released_[i];
    released_.removeAt(i);
    free_.pushBack(e);
}
