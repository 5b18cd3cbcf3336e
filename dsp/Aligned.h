#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

/// Owns one T on an `Align`-byte boundary. The 32-bit Windows heap hands out
/// 8-byte aligned blocks even for over-aligned types, and the vector kernels
/// load their working storage with aligned vector loads.
template <typename T, std::size_t Align>
class AlignedBox {
public:
    template <typename... Args>
    explicit AlignedBox(Args&&... args) : raw_(new unsigned char[sizeof(T) + Align - 1]) {
        const uintptr_t p =
            (reinterpret_cast<uintptr_t>(raw_.get()) + (Align - 1)) & ~static_cast<uintptr_t>(Align - 1);
        object_ = new (reinterpret_cast<void*>(p)) T(std::forward<Args>(args)...);
    }
    ~AlignedBox() { object_->~T(); }
    AlignedBox(const AlignedBox&) = delete;
    AlignedBox& operator=(const AlignedBox&) = delete;

    T* get() const { return object_; }
    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }

private:
    std::unique_ptr<unsigned char[]> raw_;
    T* object_ = nullptr;
};

/// For 4-wide (16-byte) and 8-wide (32-byte) vector storage.
template <typename T>
using Aligned16 = AlignedBox<T, 16>;
template <typename T>
using Aligned32 = AlignedBox<T, 32>;
