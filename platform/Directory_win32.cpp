#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <string>

#include "platform/Directory.h"
#include "platform/Utf16_win32.h"

namespace platform {
namespace {
using win32::narrow;
using win32::widen;

std::atomic<unsigned> temporaryCounter{0};

/// Fills `reason` (if asked for) with the system's text for `error` and answers false.
bool fail(std::string* reason, DWORD error) {
    if (reason) {
        wchar_t text[512] = {};
        const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                       0, text, sizeof text / sizeof text[0], nullptr);
        std::string message = narrow(std::wstring(text, n));
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
            message.pop_back();
        *reason = message.empty() ? "system error " + std::to_string(error) : message;
    }
    return false;
}

bool refuse(std::string* reason, const char* text) {
    if (reason) *reason = text;
    return false;
}

/// Calls `visit` with every match of the search `pattern`; false when
/// nothing matches or the folder cannot be read.
template <typename Visit>
bool forEachFound(const std::string& pattern, Visit visit) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(widen(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        visit(narrow(found.cFileName), found.dwFileAttributes);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

std::string withSeparator(const std::string& folder) {
    return folder.empty() || isPathSeparator(folder.back()) ? folder : folder + '\\';
}

DWORD attributesOf(const std::string& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(widen(path).c_str());
}

/// True when `file` is an ordinary file on a disk (not a pipe, a console, a
/// device or a folder).
bool isRegularHandle(HANDLE file) {
    if (GetFileType(file) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

/// Where a save of `path` goes: the path itself for a new or a regular file;
/// for a link (a reparse point) that leads to a regular file, that file, so the
/// link stays; for a link to nothing the link itself, which the new file then
/// replaces. Anything else (a folder, a device, a link to one) is refused.
bool writeTarget(const std::string& path, std::wstring& target, std::string* reason) {
    target = widen(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // a new file
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const HANDLE file = CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (!link || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        return refuse(reason, kLinkNotToFileReason);
    }
    const bool regular = isRegularHandle(file);
    if (regular && link) {
        std::wstring named(32768, L'\0');
        const DWORD n = GetFinalPathNameByHandleW(file, &named[0], DWORD(named.size()), FILE_NAME_NORMALIZED);
        if (n > 0 && n < named.size()) target.assign(named.data(), n);
    }
    CloseHandle(file);
    if (!regular) return refuse(reason, link ? kLinkNotToFileReason : kNotRegularFileReason);
    return true;
}

}  // namespace

bool isDirectory(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool fileExists(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    forEachFound(folder + "\\*" + extension, [&](const std::string& name, DWORD attributes) {
        // The pattern also matches short 8.3 aliases ("*.fxp" finds "a.fxpx"):
        // check the real name.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && endsWithIgnoringCase(name, extension))
            names.push_back(name);
    });
    sortNamesIgnoringCase(names);
    return names;
}

bool listEntries(const std::string& folder, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    return forEachFound(withSeparator(folder) + "*", [&](const std::string& name, DWORD attributes) {
        DirectoryEntry entry;
        entry.name = name;
        entry.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back(std::move(entry));
    });
}

std::string findFileIgnoringCase(const std::string& folder, const std::string& name) {
    // The name goes into a search pattern: wildcards (the system also takes
    // '<', '>' and '"' as such), separators and stream names would let it
    // match files it does not name. None of them can stand in a file name.
    if (name.empty() || name.find_first_of("\\/*?:<>\"") != std::string::npos) return std::string();
    // The system matches without regard to case and answers with the name as
    // stored; a match through a short 8.3 alias is not this name.
    std::string stored;
    forEachFound(withSeparator(folder) + name, [&](const std::string& found, DWORD attributes) {
        if (stored.empty() && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && samePathText(found, name))
            stored = found;
    });
    return stored;
}

std::FILE* openRegularFile(const std::string& path, ReadFileResult& failure) {
    // The type is checked on the open handle before anything is read, so a
    // named pipe or a device in a file's place is never waited on.
    const HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        failure = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? ReadFileResult::missing
                  : error == ERROR_ACCESS_DENIED && isDirectory(path)         ? ReadFileResult::notRegular
                                                                              : ReadFileResult::cannotOpen;
        return nullptr;
    }
    if (!isRegularHandle(file)) {
        CloseHandle(file);
        failure = ReadFileResult::notRegular;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        failure = ReadFileResult::cannotOpen;
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "rb");
    if (stream == nullptr) {
        _close(fd);
        failure = ReadFileResult::cannotOpen;
    }
    return stream;
}

bool appendToFile(const std::string& path, const std::string& text) {
    const HANDLE file = CreateFileW(widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = isRegularHandle(file);
    DWORD written = 0;
    if (ok) ok = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
    return CloseHandle(file) && ok;
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string* reason) {
    if (path.empty()) return fail(reason, ERROR_INVALID_NAME);
    std::wstring target;
    if (!writeTarget(path, target, reason)) return false;
    const std::wstring temporary = target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(temporaryCounter.fetch_add(1));
    const HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(reason, GetLastError());
    DWORD error = 0;
    const char* bytes = static_cast<const char*>(data);
    while (error == 0 && size > 0) {
        const DWORD piece = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, piece, &written, nullptr)) error = GetLastError();
        else if (written != piece) error = ERROR_DISK_FULL;
        bytes += piece;
        size -= piece;
    }
    if (error == 0 && !FlushFileBuffers(file)) error = GetLastError();
    if (!CloseHandle(file) && error == 0) error = GetLastError();
    if (error == 0 &&
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != 0) {
        DeleteFileW(temporary.c_str());
        return fail(reason, error);
    }
    return true;
}

bool makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '\\' || path[at] == '/') {
            const std::string prefix = path.substr(0, at);
            if (prefix.size() == 2 && prefix[1] == ':') continue;  // a drive
            CreateDirectoryW(widen(prefix).c_str(), nullptr);
        }
    }
    return isDirectory(path);
}

bool removeFile(const std::string& path) {
    return DeleteFileW(widen(path).c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool samePathText(const std::string& a, const std::string& b) {
    const std::wstring x = widen(a), y = widen(b);
    // Ordinal, ignoring case: what the file system does with names.
    return CompareStringOrdinal(x.data(), int(x.size()), y.data(), int(y.size()), TRUE) == CSTR_EQUAL;
}

std::string lowerCasePath(const std::string& path) {
    std::wstring wide = widen(path);
    if (!wide.empty()) CharLowerBuffW(&wide[0], DWORD(wide.size()));
    return narrow(wide);
}

}  // namespace platform
