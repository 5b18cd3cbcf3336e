#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/KeyboardTuning.h"

/// A program's stored normalised values, one per parameter in host index
/// order. Hosts set parameters on their audio thread while the user side
/// changes programs and loads banks, so every value is read and written whole
/// (a relaxed atomic), and the storage stays where it is: assigning copies the
/// values over and never swaps buffers, so a value stored on another thread
/// never lands in freed memory. Only resize (start-up) moves the storage.
class ProgramValues {
public:
    ProgramValues() = default;
    ProgramValues(const ProgramValues& other) { assign(other); }
    ProgramValues(const std::vector<float>& values) { assign(values); }  // NOLINT: converts like the vector it was
    ProgramValues& operator=(const ProgramValues& other) {
        if (this != &other) assign(other);
        return *this;
    }
    ProgramValues& operator=(const std::vector<float>& values) {
        assign(values);
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /// Not while another thread uses the values: it moves the storage.
    void resize(size_t n, float value = 0.0f);

    std::atomic<float>& operator[](size_t i) { return data_[i]; }
    const std::atomic<float>& operator[](size_t i) const { return data_[i]; }
    std::atomic<float>* begin() { return data_.get(); }
    std::atomic<float>* end() { return data_.get() + size_; }
    const std::atomic<float>* begin() const { return data_.get(); }
    const std::atomic<float>* end() const { return data_.get() + size_; }

    /// A plain copy of the values as they are now.
    std::vector<float> snapshot() const;
    operator std::vector<float>() const { return snapshot(); }  // NOLINT: reads like the vector it was

    friend bool operator==(const ProgramValues& a, const ProgramValues& b) { return a.snapshot() == b.snapshot(); }
    friend bool operator!=(const ProgramValues& a, const ProgramValues& b) { return !(a == b); }
    friend bool operator==(const ProgramValues& a, const std::vector<float>& b) { return a.snapshot() == b; }
    friend bool operator==(const std::vector<float>& a, const ProgramValues& b) { return b == a; }

private:
    template <class Source>
    void assign(const Source& source);

    std::unique_ptr<std::atomic<float>[]> data_;
    size_t size_ = 0;
};

/// One of the plug-in's programs: a name and one stored normalised value per
/// parameter, in host index order.
struct ProgramSlot {
    std::string name = "empty";
    ProgramValues values;
    /// The program's keyboard tuning: its stored form (KeyboardTuning::encode,
    /// "" for equal temperament) and the tuning read from it (null: equal
    /// temperament), read once where the program was, so that selecting it
    /// (on any thread) only hands the keys over.
    std::string tuning;
    std::shared_ptr<const KeyboardTuning> keys;
};
