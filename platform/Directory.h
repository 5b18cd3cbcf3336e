#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

enum class ReadFileResult {
    ok,
    missing,     ///< nothing of that name (or a link that leads nowhere)
    cannotOpen,  ///< it is there but could not be opened or read (permissions, an I/O error)
    notRegular,  ///< a folder, pipe, device or socket: refused without waiting on it
    tooLarge,
};

/// True when a file is there that could not be read: the user's own file
/// must then be kept as it is, never replaced by what we know.
inline bool isUnreadable(ReadFileResult result) {
    return result != ReadFileResult::ok && result != ReadFileResult::missing;
}

/// Reads the whole file into `bytes` (binary). Only a regular file (or a link
/// to one) is read: anything else is refused at once, so a pipe in a file's
/// place never blocks us. A file larger than `maxBytes` is not read at all
/// (`bytes` is left empty), so a hostile size never makes us allocate more
/// than the bound.
ReadFileResult readFile(const std::string& path, size_t maxBytes, std::string& bytes);
ReadFileResult readFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes);

/// Replaces (or creates) `path` with `size` bytes: they go to a temporary file
/// beside it, which is flushed to disk and then renamed over the old file. If
/// any step fails the temporary file is removed, the old file is untouched and
/// the answer is false, with the system's reason in `reason` when given. Only
/// a regular file is replaced: a folder, pipe or device in its place is
/// refused (kNotRegularFileReason). A symbolic link is followed only to a
/// regular file, which is then replaced while the link stays; a link to
/// anything else is refused (kLinkNotToFileReason), and a link to nothing is
/// replaced by the file. Nothing is written when refused.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string* reason = nullptr);

/// The reasons a refused write gives (after the file's name in the message a
/// failed save shows).
extern const char* const kNotRegularFileReason;
extern const char* const kLinkNotToFileReason;

/// Appends `text` to the file, creating it if needed; regular files only (as
/// writeFileAtomically, but in place, for logs). False when refused or failed.
bool appendToFile(const std::string& path, const std::string& text);

/// writeFileAtomically, skipped (answering true) when the file already holds
/// exactly these bytes: settings and bindings saved at every close do not
/// touch the disk when nothing changed.
bool writeFileIfChanged(const std::string& path, const void* data, size_t size, std::string* reason = nullptr);

/// Creates `path` and any missing parent folders; true if it exists afterwards.
bool makeDirectories(const std::string& path);

/// Removes a file; true if it is gone.
bool removeFile(const std::string& path);

/// True when two paths (or names) name the same file the way this system
/// compares them: on Windows case-insensitively by character (as its file
/// systems do, so "ТЕСТ" equals "тест"), elsewhere byte for byte.
bool samePathText(const std::string& a, const std::string& b);

/// The path in the one case Windows paths are kept in: lower-cased by
/// character (UTF-16 code units) on Windows; elsewhere only ASCII letters,
/// which never touches a byte of a multi-byte UTF-8 character.
std::string lowerCasePath(const std::string& path);

/// ASCII case-insensitive comparison ("Skin.TXT" equals "skin.txt").
bool equalsIgnoringCase(const std::string& a, const std::string& b);
/// ASCII case-insensitive suffix test ("Bell.FXP" ends with ".fxp").
bool endsWithIgnoringCase(const std::string& text, const std::string& tail);
/// Sorts names by ASCII case-insensitive byte order (names equal but for case
/// in plain byte order).
void sortNamesIgnoringCase(std::vector<std::string>& names);

/// readFile's per-OS half: the file opened for binary reading when it is a
/// regular file (or a link to one), opened so that a pipe or device is never
/// waited on; null, with the reason in `failure`, otherwise.
std::FILE* openRegularFile(const std::string& path, ReadFileResult& failure);

}  // namespace platform
