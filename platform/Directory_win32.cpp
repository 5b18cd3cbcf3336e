#include <windows.h>

#include <atomic>
#include <string>

#include "platform/Directory.h"

namespace platform {
namespace {
std::atomic<unsigned> temporaryCounter{0};

/// Fills `reason` (if asked for) with the system's text for `error` and answers false.
bool fail(std::string* reason, DWORD error) {
    if (reason) {
        char text[512] = {};
        const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                       0, text, sizeof text, nullptr);
        std::string message(text, n);
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
            message.pop_back();
        *reason = message.empty() ? "system error " + std::to_string(error) : message;
    }
    return false;
}

/// Calls `visit` with every match of the search `pattern`; false when
/// nothing matches or the folder cannot be read.
template <typename Visit>
bool forEachFound(const std::string& pattern, Visit visit) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        visit(found);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

std::string withSeparator(const std::string& folder) {
    return folder.empty() || isPathSeparator(folder.back()) ? folder : folder + '\\';
}

}  // namespace

bool isDirectory(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool fileExists(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    forEachFound(folder + "\\*" + extension, [&](const WIN32_FIND_DATAA& found) {
        // The pattern also matches short 8.3 aliases ("*.fxp" finds "a.fxpx"):
        // check the real name.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            endsWithIgnoringCase(found.cFileName, extension)) {
            names.push_back(found.cFileName);
        }
    });
    sortNamesIgnoringCase(names);
    return names;
}

bool listEntries(const std::string& folder, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    return forEachFound(withSeparator(folder) + "*", [&](const WIN32_FIND_DATAA& found) {
        DirectoryEntry entry;
        entry.name = found.cFileName;
        entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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
    forEachFound(withSeparator(folder) + name, [&](const WIN32_FIND_DATAA& found) {
        if (stored.empty() && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            equalsIgnoringCase(found.cFileName, name)) {
            stored = found.cFileName;
        }
    });
    return stored;
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string* reason) {
    if (path.empty()) return fail(reason, ERROR_INVALID_NAME);
    if (isDirectory(path)) return fail(reason, ERROR_DIRECTORY);
    const std::string temporary = path + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(temporaryCounter.fetch_add(1));
    const HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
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
        !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != 0) {
        DeleteFileA(temporary.c_str());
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
            CreateDirectoryA(prefix.c_str(), nullptr);
        }
    }
    return isDirectory(path);
}

bool removeFile(const std::string& path) {
    return DeleteFileA(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace platform
