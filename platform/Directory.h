#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Os.h"

/// File-system services: path separator, folder tests and listings, whole-file
/// reads with a size bound, and writes that replace a file only once the new
/// contents are safely on disk.
namespace platform {

/// True for a separator of this platform (Windows also takes "/").
bool isPathSeparator(char c);

/// The text before the path's last separator; the whole path if it has none.
std::string folderOfPath(const std::string& path);
/// The text after the path's last separator, cut before its last "." if it
/// has one: "C:\p\Warm Keys.fxp" gives "Warm Keys".
std::string nameFromPath(const std::string& path);

bool isDirectory(const std::string& path);
bool fileExists(const std::string& path);

/// Names (not paths) of the regular files in `folder` whose names end with
/// `extension` (".fxp"; compared without regard to ASCII case), sorted by name
/// without regard to ASCII case so every platform lists them in the same
/// order. Empty when the folder cannot be read.
std::vector<std::string> listFiles(const std::string& folder, const std::string& extension);

/// One entry of a folder listing.
struct DirectoryEntry {
    std::string name;
    bool isDirectory = false;  ///< a link counts as what it names
};

/// Every entry of `folder` ("." and ".." included; an empty `folder` is the
/// current one). POSIX sorts them by plain byte order, as readdir's order
/// depends on the file system; Windows keeps the order the system returns.
/// False (and `entries` empty) when the folder cannot be opened.
bool listEntries(const std::string& folder, std::vector<DirectoryEntry>& entries);

/// The on-disk name of the file (not folder) `name` in `folder`, matched
/// without regard to ASCII case as Windows does; where two names differ only
/// in case, the exact one wins. Empty when there is none, and for a `name`
/// that is empty or could reach past `folder` (a separator; on Windows also a
/// wildcard or ':').
std::string findFileIgnoringCase(const std::string& folder, const std::string& name);

enum class ReadFileResult { ok, cannotOpen, tooLarge };

/// Reads the whole file into `bytes` (binary). A file larger than `maxBytes`
/// is not read at all (`bytes` is left empty), so a hostile size never makes
/// us allocate more than the bound.
ReadFileResult readFile(const std::string& path, size_t maxBytes, std::string& bytes);
ReadFileResult readFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes);

/// Replaces (or creates) `path` with `size` bytes: they go to a temporary file
/// beside it, which is flushed to disk and then renamed over the old file. If
/// any step fails the temporary file is removed, the old file is untouched and
/// the answer is false, with the system's reason in `reason` when given. A
/// symbolic link is followed: the file it names is replaced and the link stays.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string* reason = nullptr);

/// writeFileAtomically, skipped (answering true) when the file already holds
/// exactly these bytes: settings and bindings saved at every close do not
/// touch the disk when nothing changed.
bool writeFileIfChanged(const std::string& path, const void* data, size_t size, std::string* reason = nullptr);

/// Creates `path` and any missing parent folders; true if it exists afterwards.
bool makeDirectories(const std::string& path);

/// Removes a file; true if it is gone.
bool removeFile(const std::string& path);

/// ASCII case-insensitive comparison ("Skin.TXT" equals "skin.txt").
bool equalsIgnoringCase(const std::string& a, const std::string& b);
/// ASCII case-insensitive suffix test ("Bell.FXP" ends with ".fxp").
bool endsWithIgnoringCase(const std::string& text, const std::string& tail);
/// Sorts names by ASCII case-insensitive byte order (names equal but for case
/// in plain byte order).
void sortNamesIgnoringCase(std::vector<std::string>& names);

}  // namespace platform
