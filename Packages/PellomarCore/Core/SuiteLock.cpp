#include "PellomarCore/Core/SuiteLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "PellomarCore/Core/FileSystem.h"

namespace fs = std::filesystem;

namespace {

// Takes the flock on `fd`, trying again every millisecond until `deadline`.
bool takeFlock(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return false;
        const timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

SuiteLock::SuiteLock(const fs::path& folder, std::chrono::milliseconds wait)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const FileSystem::UniqueFd turnstile(
        ::openat(fd_, turnstileName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st {};
    if (turnstile && ::fstat(turnstile.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Not had by the deadline (its holder stopped while waiting): the
        // folder's lock still gets one try below.
        (void)takeFlock(turnstile.get(), deadline);
    }
    held_ = takeFlock(fd_, deadline);
    if (!held_) error_ = errno;
}

SuiteLock::~SuiteLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string SuiteLock::error() const {
    return std::strerror(error_);
}
