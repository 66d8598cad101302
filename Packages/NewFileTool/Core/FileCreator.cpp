#include "NewFileTool/Core/FileCreator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "PellomarCore/Core/FileSystem.h"

namespace fs = std::filesystem;

namespace {
constexpr int lastNumber = 9999;

using FileSystem::UniqueFd;
using FileSystem::writeAll;

std::string candidateName(const FileKind& kind, int n) {
    std::string name = kind.baseName;
    if (n > 1) name += " " + std::to_string(n);
    return name + "." + kind.fileExtension;
}

enum class Publish { done, taken, failed };

// Gives the written content its name, failing when the name is taken.
class Staged {
public:
    virtual ~Staged() = default;
    virtual Publish publish(int dirFd, const std::string& name) = 0;
};

// An unnamed file in the folder (O_TMPFILE): it gets a name only by linking,
// which fails when the name exists, and it vanishes by itself on any failure.
class UnnamedFile final : public Staged {
public:
    explicit UnnamedFile(int fd) : fd_(fd) {}
    Publish publish(int dirFd, const std::string& name) override {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        if (::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return Publish::done;
        return errno == EEXIST ? Publish::taken : Publish::failed;
    }
    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
};

// A hidden temporary sibling for file systems without unnamed files: renamed
// to the candidate without replacing, and removed unless it got its name.
class HiddenFile final : public Staged {
public:
    HiddenFile(int dirFd, std::string name) : dirFd_(dirFd), name_(std::move(name)) {}
    ~HiddenFile() override {
        if (!published_) ::unlinkat(dirFd_, name_.c_str(), 0);
    }
    Publish publish(int dirFd, const std::string& name) override {
        if (FileSystem::renameNoReplaceAt(dirFd_, name_.c_str(), dirFd, name.c_str())) {
            published_ = true;
            return Publish::done;
        }
        return errno == EEXIST ? Publish::taken : Publish::failed;
    }

private:
    int dirFd_;
    std::string name_;
    bool published_ = false;
};

// Writes `bytes` to a file in the folder that has no visible name yet.
std::unique_ptr<Staged> stage(int dirFd, const std::string& bytes, const std::string& hint) {
    const int unnamed = ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        auto file = std::make_unique<UnnamedFile>(unnamed);
        struct stat proc {};
        // Linking an unnamed file goes through /proc; without it use a hidden name.
        if (::stat("/proc/self/fd", &proc) == 0) {
            if (!writeAll(file->fd(), bytes)) return nullptr;
            return file;
        }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return nullptr;
    }
    const std::string name = FileSystem::temporaryPrefix(hint) + FileSystem::randomHex(8);
    UniqueFd fd(::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.valid()) return nullptr;
    auto file = std::make_unique<HiddenFile>(dirFd, name);
    if (!writeAll(fd.get(), bytes)) return nullptr;  // ~HiddenFile removes it
    return file;
}
}  // namespace

namespace FileCreator {

NewFileResult<fs::path> create(const FileKind& kind, const fs::path& folder, const ImageEncoder* encoder) {
    auto bytes = kind.templateData(encoder);
    if (!bytes) return NewFileError::couldNotWrite;

    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return NewFileError::couldNotWrite;
    auto staged = stage(dir.get(), *bytes, candidateName(kind, 1));
    if (!staged) return NewFileError::couldNotWrite;

    for (int n = 1; n <= lastNumber; ++n) {
        const std::string name = candidateName(kind, n);
        // A cheap look first; the publishing step below still refuses a name
        // that was taken in the meantime.
        struct stat st {};
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        switch (staged->publish(dir.get(), name)) {
            case Publish::done:
                return folder / name;
            case Publish::taken:
                continue;
            case Publish::failed:
                return NewFileError::couldNotWrite;
        }
    }
    return NewFileError::couldNotWrite;
}

}  // namespace FileCreator
