/*
 * Uses an exclusive lock on the first byte of a disk file as a lock between processes. The
 * constructor opens the file and polls until it gets the lock or the deadline passes; the
 * destructor unlocks and closes. A failed open or a timeout leaves held_ false.
 */
#include <windows.h>

#include "platform/FileLock.h"
#include "platform/Utf16_win32.h"

namespace platform {

FileLock::FileLock(const std::string& lockPath, int waitMilliseconds) {
    const HANDLE file = CreateFileW(win32::widen(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    if (GetFileType(file) != FILE_TYPE_DISK) {  // a pipe or device put in its place
        CloseHandle(file);
        return;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    // A negative wait becomes 0 instead of a huge unsigned number; even 0 allows one attempt.
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(waitMilliseconds > 0 ? waitMilliseconds : 0);
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            held_ = true;
            return;
        }
        if (GetTickCount64() >= deadline) return;
        Sleep(1);
    }
}

FileLock::~FileLock() {
    if (handle_ == -1) return;
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // After a timeout the file is open but not locked, so it only needs closing.
    if (held_) {
        OVERLAPPED at{};
        UnlockFileEx(file, 0, 1, 0, &at);
    }
    CloseHandle(file);
}

}  // namespace platform
