#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

/// Parameter values on their way from whatever thread sets them to the audio
/// thread, which alone applies them to the sound.
///
/// One slot per host index holds the latest value set (the real value, as the
/// parameter's record maps it) and a mark that it is waiting. post() may run
/// on any thread at any time and value() answers the latest value at once;
/// the audio thread calls drain() at the start of a block and applies every
/// waiting value there. Slots do not queue: a value set twice before a block
/// is applied once, with the later value. A value that a program load set is
/// kept beside the slot's value with a mark of its own, so that the audio
/// thread applies it as loaded (the filter jumps to such a cutoff instead of
/// gliding) before a value set after it. Nothing here locks, and nothing
/// allocates after construction.
class ParameterHandoff {
public:
    explicit ParameterHandoff(int32_t capacity);
    ParameterHandoff(const ParameterHandoff&) = delete;
    ParameterHandoff& operator=(const ParameterHandoff&) = delete;

    int32_t capacity() const { return capacity_; }
    bool holds(int32_t index) const { return index >= 0 && index < capacity_; }

    /// Any thread: the value becomes the slot's value and waits for drain().
    void post(int32_t index, float value, bool loaded = false);
    /// The value without a mark: the owner holds it already (registration).
    void publish(int32_t index, float value);
    /// Audio thread: a value it applied itself (a change stamped inside a
    /// block) becomes the value queries answer, unless a value posted since
    /// the last drain waits: that one came later and wins at the next drain.
    void settle(int32_t index, float value);
    /// Any thread: the value last posted or published.
    float value(int32_t index) const { return values_[index].load(std::memory_order_relaxed); }
    /// Any thread: some value waits.
    bool waiting() const;

    /// Audio thread: calls apply(index, value, loaded) for every waiting slot,
    /// in index order, and clears its marks: first with the value a program
    /// load left (loaded true), then with a different value set after it. A
    /// value posted while this runs is applied now or at the next drain, never
    /// lost.
    template <class Apply>
    void drain(Apply&& apply) {
        for (int32_t w = 0; w < words_; ++w) {
            if (marks_[w].load(std::memory_order_relaxed) == 0) continue;
            // Acquire pairs with post's release: the values stored before the
            // marks were raised are visible below.
            uint32_t marks = marks_[w].exchange(0, std::memory_order_acquire);
            const uint32_t loaded = loadedMarks_[w].exchange(0, std::memory_order_relaxed);
            while (marks != 0) {
                const int32_t bit = lowestBit(marks);
                marks &= marks - 1;
                const int32_t index = w * kBitsPerWord + bit;
                const float value = values_[index].load(std::memory_order_relaxed);
                if ((loaded >> bit) & 1u) {
                    const float loadedValue = loadedValues_[index].load(std::memory_order_relaxed);
                    apply(index, loadedValue, true);
                    if (loadedValue == value) continue;
                }
                apply(index, value, false);
            }
        }
    }

private:
    static constexpr int32_t kBitsPerWord = 32;
    /// x is not 0.
    static int32_t lowestBit(uint32_t x) { return __builtin_ctz(x); }

    int32_t capacity_;
    int32_t words_;
    std::unique_ptr<std::atomic<float>[]> values_;
    std::unique_ptr<std::atomic<float>[]> loadedValues_;
    std::unique_ptr<std::atomic<uint32_t>[]> marks_;
    std::unique_ptr<std::atomic<uint32_t>[]> loadedMarks_;
};
