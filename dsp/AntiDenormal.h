#pragma once

/// The magnitude of the anti-denormal offset that every recursive kernel adds
/// to its updates. Each kernel keeps the signed value for its next sample and
/// negates it after every sample, so the offset sits at fs/2, where the
/// recursions of the voice and of the effects pass little of it, and the
/// output does not depend on how the host cuts the blocks (a sign flipped per
/// block would put a square wave at the block rate into the low resonators).
/// Kernels take the value when they are constructed.
namespace antidenormal {

constexpr float kOffset = 1.0e-7f;

/// The value new kernels start with: kOffset, unless a test or benchmark has
/// set another (0 turns the offsets off). Set it only while no engine is being
/// built.
float offset();
void setOffset(float value);

}  // namespace antidenormal
