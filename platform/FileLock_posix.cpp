#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/FileLock.h"

namespace platform {
namespace {

int64_t nowMilliseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

FileLock::FileLock(const std::string& lockPath, int waitMilliseconds) {
    // O_NOFOLLOW and O_NONBLOCK: a link or a pipe put in the lock file's place
    // is refused at once instead of opened (or waited on).
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    handle_ = fd;
    const int64_t deadline = nowMilliseconds() + waitMilliseconds;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || nowMilliseconds() >= deadline) return;
        const timespec pause{0, 1000000};  // 1 ms
        ::nanosleep(&pause, nullptr);
    }
}

FileLock::~FileLock() {
    if (handle_ < 0) return;
    // Closing the descriptor releases the lock.
    ::close(int(handle_));
}

}  // namespace platform
