#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

/// The VST program (fxp) and bank (fxb) files in their opaque-chunk variants,
/// as pure functions over bytes. All header integers are big-endian.
///
///   fxp: "CcnK", size - 8, "FPCh", 1, plug-in ID, plug-in version,
///        parameter count, program name (28 bytes, NUL-padded), chunk size,
///        chunk (from 60)
///   fxb: "CcnK", size - 8, "FBCh", 1, plug-in ID, plug-in version,
///        program count, 128 zero bytes, chunk size, chunk (from 160)
namespace programfile {

constexpr size_t kProgramHeaderSize = 60;
constexpr size_t kBankHeaderSize = 160;
/// Largest chunk we write or accept. A bank of this instrument is about 20 KB;
/// the bound keeps a hostile size field from making us allocate without end.
constexpr size_t kMaxChunkSize = 16u << 20;

/// The fields of a file header that identify the plug-in.
struct Identity {
    int32_t uniqueId = 0;
    int32_t version = 1;
    int32_t count = 0;  ///< parameter count (fxp) or program count (fxb)
};

/// Size of the fxp header's program-name field, from byte 28.
constexpr size_t kProgramNameField = 28;

enum class ReadStatus {
    ok,
    truncated,       ///< shorter than its header, or than the byte or chunk size it states
    notChunkFile,    ///< no "CcnK" at the start
    wrongFormat,     ///< not "FPCh" (fxp) or "FBCh" (fxb): a parameter-list file or the other kind
    wrongPlugin,     ///< written by a plug-in with another unique ID
    badChunkSize,    ///< negative, zero, or larger than kMaxChunkSize
};

/// A whole fxp file holding `chunk`, with `name` in the header's name field
/// (at most 27 characters and a NUL; readers take the name from the chunk and
/// the file's name, so it is for hosts that show it).
std::string makeProgramFile(const std::string& chunk, const Identity& identity, const std::string& name = std::string());
/// A whole fxb file holding `chunk`.
std::string makeBankFile(const std::string& chunk, const Identity& identity);

/// Checks an fxp file image and copies its chunk into `chunk`; on any status
/// but ok, `chunk` is left as it was. Only the magic values and the unique ID
/// are compared; bytes after the chunk are ignored.
ReadStatus readProgramFile(const void* data, size_t size, int32_t uniqueId, std::string& chunk);
/// The same for an fxb file image.
ReadStatus readBankFile(const void* data, size_t size, int32_t uniqueId, std::string& chunk);

}  // namespace programfile

/// The program name that starts every program chunk, ended by ";".
namespace programchunk {

/// Longest name kept when a chunk is read; the rest of a longer name is
/// skipped up to its ";". File names give names of any length, so this is far
/// above the 30 characters every name must survive.
constexpr size_t kMaxNameLength = 255;

/// The name as it goes into a chunk: a ";" would end it early, so it becomes ",".
std::string nameForChunk(const std::string& name);

/// Reads a name up to the next ";" (consumed). False, with `name` untouched,
/// when the text ends before a ";": the caller then refuses the chunk.
bool readName(std::istream& stream, std::string& name);

/// Number of ";" in the text: a cheap test that a chunk can hold what it must.
size_t countItems(const char* data, size_t size);

}  // namespace programchunk
