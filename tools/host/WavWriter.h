#pragma once
// RIFF/WAVE writer and reader for planar float channels: 32-bit IEEE float or
// 16-bit PCM.
#include <cstdint>
#include <string>
#include <vector>

enum class WavFormat { float32, pcm16 };

/// Encodes the channels (all the same length) as a WAV file image.
std::vector<uint8_t> encodeWav(const std::vector<std::vector<float>>& channels, int sampleRate, WavFormat format);

/// Writes the file; false (with `error`) if it cannot be written.
bool writeWav(const std::string& path, const std::vector<std::vector<float>>& channels, int sampleRate,
              WavFormat format, std::string& error);

/// Decodes a WAV file image of 32-bit IEEE float or 16-bit PCM samples into
/// planar channels (PCM scaled by 1/32767, as encodeWav writes it); false
/// (with `error`) for anything else or a truncated image.
bool decodeWav(const std::vector<uint8_t>& bytes, std::vector<std::vector<float>>& channels, int& sampleRate,
               std::string& error);

/// Reads and decodes the file.
bool readWav(const std::string& path, std::vector<std::vector<float>>& channels, int& sampleRate,
             std::string& error);
