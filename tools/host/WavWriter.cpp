/*
 * Turns planar float channels into a little-endian RIFF image and back. Writing builds the whole
 * image in memory before it goes to disk; reading loads the whole file, then walks its chunks
 * until the sample data is found. The byte helpers are shared by both directions, work on any host
 * byte order for integers, and leave bounds checks to their callers.
 */
#include "tools/host/WavWriter.h"

#include <cmath>
#include <cstring>

#include "platform/Directory.h"

namespace {

// Upper limit passed to the file read: 2^30 bytes, or 1 GiB.
constexpr size_t kMaxWavFileBytes = size_t(1) << 30;

// Low byte first; bits above the sixteenth are dropped. Through put32, 0x11223344 becomes 44 33 22
// 11.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Copies exactly four characters, so the text must have at least that many; "fmt " needs its
// trailing space.
void tag(std::vector<uint8_t>& b, const char* t) { b.insert(b.end(), t, t + 4); }

uint32_t get16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8);
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) { return get16(b, at) | (get16(b, at + 2) << 16); }
bool isTag(const std::vector<uint8_t>& b, size_t at, const char* t) { return std::memcmp(&b[at], t, 4) == 0; }

int16_t toPcm16(float x) {
    if (!(x == x)) return 0;  // NaN
    // Full scale is 32767 on both sides: 1.0 gives 32767, -1.0 gives -32767 and 0.5 gives 16384.
    // The limits are tested before the cast because converting an out-of-range float to an integer
    // is undefined.
    const float scaled = std::round(x * 32767.0f);
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return static_cast<int16_t>(scaled);
}

}  // namespace

std::vector<uint8_t> encodeWav(const std::vector<std::vector<float>>& channels, int sampleRate, WavFormat format) {
    const uint32_t channelCount = static_cast<uint32_t>(channels.size());
    // The first channel sets the length; a shorter one would be read past its end in the sample
    // loop.
    const uint32_t frames = channels.empty() ? 0 : static_cast<uint32_t>(channels[0].size());
    const bool isFloat = format == WavFormat::float32;
    const uint32_t bytesPerSample = isFloat ? 4 : 2;
    const uint32_t dataBytes = frames * channelCount * bytesPerSample;
    const uint32_t fmtBytes = isFloat ? 18 : 16;
    const uint32_t factBytes = isFloat ? 12 : 0;

    std::vector<uint8_t> b;
    b.reserve(44 + 14 + dataBytes);
    tag(b, "RIFF");
    // Counts everything after this field. For 100 stereo float frames the data is 800 bytes, so
    // the value is 4 + 26 + 12 + 808 = 850 and the image has 858 bytes. Samples take 2 or 4 bytes,
    // so the data chunk is always even and needs no padding.
    put32(b, 4 + (8 + fmtBytes) + factBytes + (8 + dataBytes));
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, fmtBytes);
    put16(b, isFloat ? 3 : 1);  // IEEE float / PCM
    put16(b, channelCount);
    put32(b, static_cast<uint32_t>(sampleRate));
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 Hz gives 176400 and 4.
    put32(b, static_cast<uint32_t>(sampleRate) * channelCount * bytesPerSample);
    put16(b, channelCount * bytesPerSample);
    put16(b, bytesPerSample * 8);
    if (isFloat) {
        put16(b, 0);  // no extension
        tag(b, "fact");
        put32(b, 4);
        put32(b, frames);
    }
    tag(b, "data");
    put32(b, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < channelCount; ++c) {
            const float x = channels[c][i];
            if (isFloat) {
                uint32_t bits;
                std::memcpy(&bits, &x, 4);
                put32(b, bits);
            } else {
                put16(b, static_cast<uint16_t>(toPcm16(x)));
            }
        }
    }
    return b;
}

bool writeWav(const std::string& path, const std::vector<std::vector<float>>& channels, int sampleRate,
              WavFormat format, std::string& error) {
    const std::vector<uint8_t> bytes = encodeWav(channels, sampleRate, format);
    std::string reason;
    if (!platform::writeFileAtomically(path, bytes.data(), bytes.size(), &reason)) {
        error = "cannot write " + path + ": " + reason;
        return false;
    }
    return true;
}

bool decodeWav(const std::vector<uint8_t>& bytes, std::vector<std::vector<float>>& channels, int& sampleRate,
               std::string& error) {
    if (bytes.size() < 12 || !isTag(bytes, 0, "RIFF") || !isTag(bytes, 8, "WAVE")) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    uint32_t format = 0, channelCount = 0, bits = 0;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = get32(bytes, at + 4);
        const size_t body = at + 8;
        // Compares with the bytes that remain instead of adding, so a huge declared size cannot
        // overflow. A chunk running past the end stops the walk, which ends in "no sample data".
        if (size > bytes.size() - body) break;
        if (isTag(bytes, at, "fmt ") && size >= 16) {
            format = get16(bytes, body);
            channelCount = get16(bytes, body + 2);
            sampleRate = static_cast<int>(get32(bytes, body + 4));
            bits = get16(bytes, body + 14);
            haveFormat = true;
        } else if (isTag(bytes, at, "data")) {
            // The format chunk must come before the data. Refusing zero channels here also keeps
            // the division below from dividing by zero.
            if (!haveFormat || channelCount == 0 || !((format == 3 && bits == 32) || (format == 1 && bits == 16))) {
                error = "only 32-bit float and 16-bit PCM files are read";
                return false;
            }
            const size_t width = bits / 8;
            // A partial frame at the end is dropped: 10 bytes of 16-bit stereo hold 2 whole frames
            // of 4 bytes.
            const size_t frames = size / (width * channelCount);
            channels.assign(channelCount, std::vector<float>(frames));
            for (size_t i = 0; i < frames; ++i) {
                for (size_t c = 0; c < channelCount; ++c) {
                    const size_t p = body + (i * channelCount + c) * width;
                    if (format == 3) {
                        const uint32_t v = get32(bytes, p);
                        std::memcpy(&channels[c][i], &v, 4);
                    } else {
                        // The cast to int16_t restores the sign before scaling. The lowest code,
                        // -32768, comes out slightly below -1.0.
                        channels[c][i] = static_cast<float>(static_cast<int16_t>(get16(bytes, p))) / 32767.0f;
                    }
                }
            }
            return true;
        }
        // RIFF chunks start on even offsets, so an odd size is followed by one pad byte: a body of
        // 5 bytes advances by 6.
        at = body + size + (size & 1);
    }
    error = "no sample data";
    return false;
}

bool readWav(const std::string& path, std::vector<std::vector<float>>& channels, int& sampleRate,
             std::string& error) {
    std::vector<uint8_t> bytes;
    if (platform::readFile(path, kMaxWavFileBytes, bytes) != platform::ReadFileResult::ok) {
        error = "cannot open " + path;
        return false;
    }
    if (!decodeWav(bytes, channels, sampleRate, error)) {
        // Puts the path in front of the decoder's reason, which knows nothing of files.
        error = path + ": " + error;
        return false;
    }
    return true;
}
