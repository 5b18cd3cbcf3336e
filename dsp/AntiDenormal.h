#pragma once

/// The magnitude of the anti-denormal offset that every recursive kernel adds
/// to its updates and negates with every buffer. Kernels take the value when
/// they are constructed.
namespace antidenormal {

constexpr float kOffset = 1.0e-7f;

/// The value new kernels start with: kOffset, unless a test or benchmark has
/// set another (0 turns the offsets off, which makes the output independent of
/// how the host cuts the blocks). Set it only while no engine is being built.
float offset();
void setOffset(float value);

}  // namespace antidenormal
