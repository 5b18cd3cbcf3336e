#pragma once
// The factory programs' categories. The program files carry none: the bank
// builder writes factory.index beside them, one line per program,
//
//   # comment
//   Category<TAB>Program name
//
// in the bank's order. The plug-in files its programs under these categories
// by name.
#include <cstddef>
#include <string>
#include <vector>

struct ProgramIndexEntry {
    std::string category;
    std::string name;
};

namespace programindex {

/// The file's name in the programs folder.
constexpr const char* kFileName = "factory.index";
/// Largest file read; a larger one is ignored.
constexpr size_t kMaxFileSize = 256u << 10;
/// Most entries kept; the rest of a longer file is ignored.
constexpr size_t kMaxEntries = 4096;
/// Longest category or name kept; a longer line is skipped.
constexpr size_t kMaxTextLength = 255;

/// The entries of an index text. Lines without a tab, with an empty part or
/// with control characters are skipped; a line may end in "\r\n".
std::vector<ProgramIndexEntry> parse(const char* data, size_t size);

}  // namespace programindex
