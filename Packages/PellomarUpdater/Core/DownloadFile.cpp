/*
 * Streams a download body into a newly created file through a fixed buffer. append() copies each
 * piece in, never past the byte limit, and writes the buffer out whenever it fills, reporting
 * progress at that point. finish() writes whatever remains. create() has to succeed first, or the
 * first write fails with EBADF. error_ keeps the reason for the last failure.
 */
#include "PellomarUpdater/Core/DownloadFile.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

// A negative maxBytes becomes a limit of 0, so the first non-empty append fails at once.
DownloadFile::DownloadFile(std::int64_t maxBytes, std::int64_t expected, Progress progress)
    : limit_(static_cast<std::uint64_t>(std::max<std::int64_t>(maxBytes, 0))),
      expected_(expected),
      progress_(std::move(progress)) {
    buffer_.reserve(bufferSize);
}

bool DownloadFile::create(const std::filesystem::path& path) {
    fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_) error_ = errno;
    return fd_.valid();
}

bool DownloadFile::append(std::string_view bytes) {
    while (!bytes.empty()) {
        if (count_ >= limit_) {
            error_ = 0;
            return false;
        }
        // Room is the least of free buffer space, remaining allowance and input. For example,
        // 65,000 bytes buffered, limit 1,000,000, count 999,990 and a 100-byte piece give room 10;
        // the next round then fails at the limit.
        const std::size_t room = std::min<std::uint64_t>({bufferSize - buffer_.size(), limit_ - count_, bytes.size()});
        buffer_.append(bytes.substr(0, room));
        bytes.remove_prefix(room);
        count_ += room;
        if (buffer_.size() == bufferSize) {
            if (!flush()) return false;
            if (progress_) progress_(std::min(1.0, double(count_) / double(std::max<std::int64_t>(expected_, 1))));
        }
    }
    return true;
}

bool DownloadFile::finish() {
    if (!flush()) return false;
    if (progress_) progress_(1.0);
    return true;
}

bool DownloadFile::flush() {
    if (!fd_ || !FileSystem::writeAll(fd_.get(), buffer_)) {
        // errno is read right after the failed write; EBADF is reported when create() never opened
        // a file.
        error_ = fd_ ? errno : EBADF;
        return false;
    }
    buffer_.clear();
    return true;
}
