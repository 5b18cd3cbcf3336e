#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

/// Owns one T on a 16-byte boundary. The 32-bit Windows heap hands out 8-byte
/// aligned blocks even for over-aligned types, and the 4-wide kernels load
/// their working storage with aligned vector loads.
template <typename T>
class Aligned16 {
public:
    template <typename... Args>
    explicit Aligned16(Args&&... args) : raw_(new unsigned char[sizeof(T) + 15]) {
        const uintptr_t p = (reinterpret_cast<uintptr_t>(raw_.get()) + 15) & ~static_cast<uintptr_t>(15);
        object_ = new (reinterpret_cast<void*>(p)) T(std::forward<Args>(args)...);
    }
    ~Aligned16() { object_->~T(); }
    Aligned16(const Aligned16&) = delete;
    Aligned16& operator=(const Aligned16&) = delete;

    T* get() const { return object_; }
    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }

private:
    std::unique_ptr<unsigned char[]> raw_;
    T* object_ = nullptr;
};
