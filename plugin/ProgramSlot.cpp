/*
 * Copies program values one element at a time with relaxed atomics, so each value is whole but a
 * snapshot taken during writes may mix old and new ones.
 */
#include "plugin/ProgramSlot.h"

namespace {
float valueOf(float v) { return v; }
float valueOf(const std::atomic<float>& v) { return v.load(std::memory_order_relaxed); }
}  // namespace

// Existing values are kept up to the smaller size, and only added places get the fill value.
void ProgramValues::resize(size_t n, float value) {
    if (n == size_) return;
    std::unique_ptr<std::atomic<float>[]> data(new std::atomic<float>[n]);
    for (size_t i = 0; i < n; ++i)
        data[i].store(i < size_ ? data_[i].load(std::memory_order_relaxed) : value, std::memory_order_relaxed);
    data_ = std::move(data);
    size_ = n;
}

std::vector<float> ProgramValues::snapshot() const {
    std::vector<float> values(size_);
    for (size_t i = 0; i < size_; ++i) values[i] = data_[i].load(std::memory_order_relaxed);
    return values;
}

template <class Source>
void ProgramValues::assign(const Source& source) {
    if (source.size() != size_) resize(source.size());
    for (size_t i = 0; i < size_; ++i) data_[i].store(valueOf(source[i]), std::memory_order_relaxed);
}

// The template body is visible only here, so both source types the header's constructors and
// assignments use are instantiated explicitly.
template void ProgramValues::assign(const ProgramValues&);
template void ProgramValues::assign(const std::vector<float>&);
