#pragma once
// RIFF/WAVE writer for planar float channels: 32-bit IEEE float or 16-bit PCM.
#include <cstdint>
#include <string>
#include <vector>

enum class WavFormat { float32, pcm16 };

/// Encodes the channels (all the same length) as a WAV file image.
std::vector<uint8_t> encodeWav(const std::vector<std::vector<float>>& channels, int sampleRate, WavFormat format);

/// Writes the file; false (with `error`) if it cannot be written.
bool writeWav(const std::string& path, const std::vector<std::vector<float>>& channels, int sampleRate,
              WavFormat format, std::string& error);
