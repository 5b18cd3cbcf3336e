#pragma once
#include <cstdint>
#include <string>

namespace platform {

/// An exclusive lock between processes, held on a lock file for as long as the
/// object lives: `flock` on Linux, `LockFileEx` on Windows. Per-user files
/// that two hosts may read, merge and write back at the same moment (the
/// MIDI-learn bindings, the settings file) take it around the whole
/// read-merge-write, so neither loses what the other saved. The lock file
/// ("<file>.lock" beside the file, see lockPathFor) stays in place: removing
/// it would let two processes lock two different files.
class FileLock {
public:
    /// How long a save waits for another process at most. One that holds the
    /// lock longer is stuck; we then go on without it rather than hang.
    static constexpr int kDefaultWaitMilliseconds = 2000;

    /// Takes the lock, creating the lock file if needed. A lock file that is
    /// not a regular file (a pipe, a device, a folder) is never waited on:
    /// the lock is then simply not held.
    explicit FileLock(const std::string& lockPath, int waitMilliseconds = kDefaultWaitMilliseconds);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    /// True when this process holds the lock.
    bool held() const { return held_; }

private:
    intptr_t handle_ = -1;
    bool held_ = false;
};

/// The lock file that guards `path`: "<path>.lock".
inline std::string lockPathFor(const std::string& path) { return path + ".lock"; }

}  // namespace platform
