/*
 * Carries parameter values from any thread to the audio thread through one slot per index, with
 * the waiting marks packed 32 to a word. post() stores a value and then raises its mark; drain()
 * takes the marks and reads the values behind them. publish() and settle() write a value without
 * raising a mark, and all three writers ignore an index outside the capacity.
 */
#include "engine/ParameterHandoff.h"

#include <algorithm>

// words_ rounds up, so 33 slots take two mark words. It reads capacity_, which must stay declared
// before it in the class.
ParameterHandoff::ParameterHandoff(int32_t capacity)
    : capacity_(std::max<int32_t>(capacity, 0)),
      words_((capacity_ + kBitsPerWord - 1) / kBitsPerWord),
      values_(new std::atomic<float>[static_cast<size_t>(capacity_)]),
      loadedValues_(new std::atomic<float>[static_cast<size_t>(capacity_)]),
      marks_(new std::atomic<uint32_t>[static_cast<size_t>(words_)]),
      loadedMarks_(new std::atomic<uint32_t>[static_cast<size_t>(words_)]) {
    for (int32_t i = 0; i < capacity_; ++i) {
        values_[i].store(0.0f, std::memory_order_relaxed);
        loadedValues_[i].store(0.0f, std::memory_order_relaxed);
    }
    for (int32_t w = 0; w < words_; ++w) {
        marks_[w].store(0, std::memory_order_relaxed);
        loadedMarks_[w].store(0, std::memory_order_relaxed);
    }
}

void ParameterHandoff::post(int32_t index, float value, bool loaded) {
    if (!holds(index)) return;
    const uint32_t bit = 1u << (index % kBitsPerWord);
    const int32_t w = index / kBitsPerWord;
    if (loaded) {
        loadedValues_[index].store(value, std::memory_order_relaxed);
        loadedMarks_[w].fetch_or(bit, std::memory_order_relaxed);
    }
    values_[index].store(value, std::memory_order_relaxed);
    // Raised last and with release, so that drain(), acquiring this bit, also sees the value and,
    // for a load, the loaded value and mark stored above.
    marks_[w].fetch_or(bit, std::memory_order_release);
}

void ParameterHandoff::publish(int32_t index, float value) {
    if (holds(index)) values_[index].store(value, std::memory_order_relaxed);
}

void ParameterHandoff::settle(int32_t index, float value) {
    if (!holds(index)) return;
    const uint32_t bit = 1u << (index % kBitsPerWord);
    if (marks_[index / kBitsPerWord].load(std::memory_order_relaxed) & bit) return;
    // A post landing between the test and the store leaves its mark raised
    // over this value: the next drain applies this value again, so the sound
    // and the answer still agree (as if the post had come first).
    values_[index].store(value, std::memory_order_relaxed);
}

bool ParameterHandoff::waiting() const {
    // The loaded marks need no look: post() raises the ordinary mark along with each of them.
    for (int32_t w = 0; w < words_; ++w)
        if (marks_[w].load(std::memory_order_relaxed) != 0) return true;
    return false;
}
