#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

// Sets the append-only attribute on a folder for the guard's life: entries can
// be added but not removed, even by root (a stuck queue, a source that cannot
// be emptied). Not every file system or process may set it: check active().
class AppendOnlyFolder {
public:
    explicit AppendOnlyFolder(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) return;
        int set = flags_ | FS_APPEND_FL;
        active_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &set) == 0;
    }
    ~AppendOnlyFolder() {
        if (active_) ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
        if (fd_ >= 0) ::close(fd_);
    }
    AppendOnlyFolder(const AppendOnlyFolder&) = delete;
    AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;
    bool active() const { return active_; }

private:
    int fd_;
    int flags_ = 0;
    bool active_ = false;
};
