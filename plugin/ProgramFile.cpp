/*
 * Builds fxp and fxb file images in memory and takes them apart again, and handles the ";"-ended
 * text inside chunks. Both file kinds share one writer and one reader; the public functions pass
 * in the magic value and header size that differ. Reading checks the header step by step and
 * copies the chunk out only after the last check has passed. Nothing here keeps state between
 * calls.
 */
#include "plugin/ProgramFile.h"

#include <algorithm>
#include <cstring>

#include "platform/FourCharCode.h"

namespace programfile {
namespace {

constexpr int32_t kChunkMagic = fourCharCode("CcnK");
constexpr int32_t kProgramMagic = fourCharCode("FPCh");
constexpr int32_t kBankMagic = fourCharCode("FBCh");
constexpr int32_t kFormatVersion = 1;

// Overwrites four bytes in place, high byte first, so `out` must already reach `at` + 4. The value
// 300 is stored as 00 00 01 2C.
void putInt(std::string& out, size_t at, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    out[at + 0] = static_cast<char>((v >> 24) & 0xFF);
    out[at + 1] = static_cast<char>((v >> 16) & 0xFF);
    out[at + 2] = static_cast<char>((v >> 8) & 0xFF);
    out[at + 3] = static_cast<char>(v & 0xFF);
}

// Each byte is widened to unsigned before its shift: a first byte of 0x80 or more, shifted left by
// 24 as a signed int, would not fit.
int32_t getInt(const unsigned char* p) {
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]));
}

std::string makeFile(const std::string& chunk, const Identity& identity, int32_t formatMagic, size_t headerSize) {
    std::string file(headerSize, '\0');
    putInt(file, 0, kChunkMagic);
    // Counts what follows the first eight bytes: a 100-byte chunk in an fxp file gives 152, for a
    // file of 160.
    putInt(file, 4, static_cast<int32_t>(chunk.size() + headerSize - 8));
    putInt(file, 8, formatMagic);
    putInt(file, 12, kFormatVersion);
    putInt(file, 16, identity.uniqueId);
    putInt(file, 20, identity.version);
    putInt(file, 24, identity.count);
    // The chunk size takes the header's last four bytes in both kinds, at 56 in an fxp file and
    // 156 in an fxb file.
    putInt(file, headerSize - 4, static_cast<int32_t>(chunk.size()));
    file += chunk;
    return file;
}

ReadStatus readFile(const void* data, size_t size, int32_t uniqueId, int32_t formatMagic, size_t headerSize,
                    std::string& chunk) {
    if (data == nullptr || size < headerSize) return ReadStatus::truncated;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (getInt(bytes) != kChunkMagic) return ReadStatus::notChunkFile;
    if (getInt(bytes + 8) != formatMagic) return ReadStatus::wrongFormat;
    if (getInt(bytes + 16) != uniqueId) return ReadStatus::wrongPlugin;
    const int32_t stated = getInt(bytes + headerSize - 4);
    if (stated <= 0 || static_cast<uint32_t>(stated) > kMaxChunkSize) return ReadStatus::badChunkSize;
    const size_t chunkSize = static_cast<size_t>(stated);
    // The first check made sure that `size` is at least `headerSize`, so this subtraction cannot
    // wrap.
    if (size - headerSize < chunkSize) return ReadStatus::truncated;
    // The byte size counts everything after its own field: a file that says
    // it is longer than it is was cut short.
    const uint32_t declared = static_cast<uint32_t>(getInt(bytes + 4));
    // Taken as unsigned, a negative field becomes a huge length and is refused. A field smaller
    // than the real size passes.
    if (declared > size - 8) return ReadStatus::truncated;
    chunk.assign(reinterpret_cast<const char*>(bytes + headerSize), chunkSize);
    return ReadStatus::ok;
}

}  // namespace

std::string makeProgramFile(const std::string& chunk, const Identity& identity, const std::string& name) {
    std::string file = makeFile(chunk, identity, kProgramMagic, kProgramHeaderSize);
    // Copies at most 27 characters, up to byte 54; byte 55 keeps the zero from the header's fill
    // and ends the name before the chunk size at 56.
    const size_t n = std::min(name.size(), kProgramNameField - 1);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), file.begin() + 28);
    return file;
}

std::string makeBankFile(const std::string& chunk, const Identity& identity) {
    return makeFile(chunk, identity, kBankMagic, kBankHeaderSize);
}

ReadStatus readProgramFile(const void* data, size_t size, int32_t uniqueId, std::string& chunk) {
    return readFile(data, size, uniqueId, kProgramMagic, kProgramHeaderSize, chunk);
}

ReadStatus readBankFile(const void* data, size_t size, int32_t uniqueId, std::string& chunk) {
    return readFile(data, size, uniqueId, kBankMagic, kBankHeaderSize, chunk);
}

}  // namespace programfile

namespace programchunk {

std::string nameForChunk(const std::string& name) {
    std::string safe = name;
    std::replace(safe.begin(), safe.end(), ';', ',');
    return safe;
}

// The name is gathered in a local string, so running out of text leaves `name` alone, though the
// stream has been read to its end.
bool readName(std::istream& stream, std::string& name) {
    std::string text;
    for (;;) {
        const int c = stream.get();
        if (c == std::char_traits<char>::eof()) return false;
        if (c == ';') break;
        // Characters past the limit are still taken from the stream, so that the next read starts
        // after the ";" and not inside the name.
        if (text.size() < kMaxNameLength) text += static_cast<char>(c);
    }
    name = text;
    return true;
}

size_t countItems(const char* data, size_t size) {
    return data == nullptr ? 0 : static_cast<size_t>(std::count(data, data + size, ';'));
}

}  // namespace programchunk
