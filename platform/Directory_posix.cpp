#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/Directory.h"

namespace platform {
namespace {

// write may accept fewer bytes than asked, so the loop advances by what was taken. A call
// interrupted by a signal is retried; on any other error errno is left for the caller to read.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A rename changes the folder, so the folder needs its own fsync for the new name to survive a
// crash. Errors are ignored, since the file has already been replaced by then.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Together with the process id, this gives concurrent writes to the same path different temporary
// names.
std::atomic<unsigned> temporaryCounter{0};

/// Fills `reason` (if asked for) with the system's text for `error` and answers false.
bool fail(std::string* reason, int error) {
    if (reason) *reason = std::generic_category().message(error);
    return false;
}

/// Fills `reason` (if asked for) with `text` and answers false.
bool refuse(std::string* reason, const char* text) {
    if (reason) *reason = text;
    return false;
}

/// The file a write to `path` replaces: the path itself when nothing is there
/// yet or it is a regular file; the file a symbolic link names when that is a
/// regular file (so a settings or program file linked into place stays
/// linked); the link itself when it leads nowhere. Anything else (a folder,
/// pipe or device, or a link to one) is refused, with the reason in `reason`.
bool writeTarget(const std::string& path, std::string& target, std::string* reason) {
    struct stat entry{};
    if (::lstat(path.c_str(), &entry) != 0) {
        if (errno != ENOENT) return fail(reason, errno);
        target = path;
        return true;
    }
    if (S_ISREG(entry.st_mode)) {
        target = path;
        return true;
    }
    if (!S_ISLNK(entry.st_mode)) return refuse(reason, kNotRegularFileReason);
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        if (errno != ENOENT) return refuse(reason, kLinkNotToFileReason);
        // A link to nothing: the rename replaces the link itself, which
        // writes nowhere else, and the save is not lost.
        target = path;
        return true;
    }
    struct stat named{};
    if (::stat(resolved, &named) != 0 || !S_ISREG(named.st_mode)) return refuse(reason, kLinkNotToFileReason);
    target = resolved;
    return true;
}

/// Calls `visit` with the name of every entry of the folder at `openPath`;
/// false when it cannot be opened.
template <typename Visit>
bool forEachName(const std::string& openPath, Visit visit) {
    DIR* dir = ::opendir(openPath.c_str());
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) visit(std::string(entry->d_name));
    ::closedir(dir);
    return true;
}

}  // namespace

bool isDirectory(const std::string& path) {
    struct stat st{};
    // stat follows links, so a link to a folder counts as a folder; a broken link counts as
    // neither folder nor file.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileExists(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    forEachName(folder, [&](const std::string& name) {
        // The name is tested first, so only files with the right extension cost a stat call.
        if (name == "." || name == ".." || !endsWithIgnoringCase(name, extension)) return;
        if (fileExists(folder + "/" + name)) names.push_back(name);
    });
    sortNamesIgnoringCase(names);
    return names;
}

bool listEntries(const std::string& folder, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    const bool opened = forEachName(folder.empty() ? std::string(".") : folder, [&](const std::string& name) {
        DirectoryEntry entry;
        entry.name = name;
        std::string full = folder;
        if (!full.empty() && full.back() != '/') full += '/';
        full += name;
        struct stat st{};
        // An entry whose stat fails, such as a broken link, is still listed, as a non-folder.
        entry.isDirectory = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back(std::move(entry));
    });
    if (!opened) return false;
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return true;
}

std::string findFileIgnoringCase(const std::string& folder, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return std::string();
    std::vector<DirectoryEntry> entries;
    if (!listEntries(folder, entries)) return std::string();
    // The exact name needs a full pass of its own, since a variant in other case may sort earlier:
    // "A.txt" comes before "a.txt".
    for (const DirectoryEntry& e : entries) {
        if (!e.isDirectory && e.name == name) return e.name;
    }
    for (const DirectoryEntry& e : entries) {
        if (!e.isDirectory && equalsIgnoringCase(e.name, name)) return e.name;
    }
    return std::string();
}

bool writeFileAtomically(const std::string& requested, const void* data, size_t size, std::string* reason) {
    if (requested.empty()) return fail(reason, ENOENT);
    std::string path;
    if (!writeTarget(requested, path, reason)) return false;
    const std::string folder = path.find('/') == std::string::npos ? std::string() : folderOfPath(path);
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(temporaryCounter.fetch_add(1));
    // The new file keeps the permissions of the one it replaces.
    mode_t mode = 0666;
    struct stat old{};
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    if (replacing) mode = old.st_mode & 07777;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return fail(reason, errno);
    // Best effort past the umask; a refusal only leaves the default mode.
    if (replacing) (void)::fchmod(fd, mode);
    int error = 0;
    if (!writeAll(fd, static_cast<const char*>(data), size)) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return fail(reason, error);
    }
    syncFolder(folder);
    return true;
}

std::FILE* openRegularFile(const std::string& path, ReadFileResult& failure) {
    // O_NONBLOCK: opening a pipe without a writer (or a device) returns at
    // once instead of waiting; what it is then decides.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        failure = (errno == ENOENT || errno == ENOTDIR) ? ReadFileResult::missing : ReadFileResult::cannotOpen;
        return nullptr;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        failure = ReadFileResult::notRegular;
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        failure = ReadFileResult::cannotOpen;
        ::close(fd);
    }
    return file;
}

bool appendToFile(const std::string& path, const std::string& text) {
    // O_NONBLOCK: a pipe without a reader is refused at once (ENXIO) rather
    // than waited on; one with a reader is refused by its type.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return false;
    struct stat st{};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && writeAll(fd, text.data(), text.size());
    return ::close(fd) == 0 && ok;
}

bool makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    // Starts at 1 so that a leading "/" does not yield an empty prefix. "a/b/c" creates "a", "a/b"
    // and "a/b/c" in turn.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string prefix = path.substr(0, at);
            if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    // EEXIST is also reported when a plain file has that name, so the final test decides.
    return isDirectory(path);
}

// errno is read only after unlink has failed; a file that was already missing counts as removed.
bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool samePathText(const std::string& a, const std::string& b) { return a == b; }

std::string lowerCasePath(const std::string& path) {
    std::string lower = path;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace platform
