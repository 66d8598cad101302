#include "NewFileTool/Core/FileCreator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <string>
#include <vector>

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

// The numbers of the candidate names already present in the folder (1 for
// the base name itself), found in one pass over the folder's entries, so that
// creating the n-th file does not look up n names one by one.
std::vector<bool> takenNumbers(int dirFd, const FileKind& kind) {
    std::vector<bool> taken(lastNumber + 1, false);
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return taken;
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return taken;
    }
    const std::string& base = kind.baseName;
    const std::string suffix = "." + kind.fileExtension;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name.size() < base.size() + suffix.size() || name.substr(0, base.size()) != base ||
            name.substr(name.size() - suffix.size()) != suffix) {
            continue;
        }
        const std::string_view middle = name.substr(base.size(), name.size() - base.size() - suffix.size());
        if (middle.empty()) {
            taken[1] = true;
            continue;
        }
        // " <n>" with n from 2 to lastNumber, written without leading zeros.
        if (middle.size() < 2 || middle.size() > 5 || middle[0] != ' ' || middle[1] == '0') continue;
        int n = 0;
        bool digits = true;
        for (char c : middle.substr(1)) {
            digits = digits && c >= '0' && c <= '9';
            n = n * 10 + (c - '0');
        }
        if (digits && n >= 2 && n <= lastNumber) taken[static_cast<std::size_t>(n)] = true;
    }
    ::closedir(listing);
    return taken;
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

    // The names seen taken are skipped; the publishing step below still
    // refuses a name that was taken in the meantime.
    const std::vector<bool> taken = takenNumbers(dir.get(), kind);
    for (int n = 1; n <= lastNumber; ++n) {
        if (taken[static_cast<std::size_t>(n)]) continue;
        const std::string name = candidateName(kind, n);
        switch (staged->publish(dir.get(), name)) {
            case Publish::done:
                return folder / name;
            case Publish::taken:
                continue;
            case Publish::failed:
                return NewFileError::couldNotWrite;
        }
    }
    return NewFileError::noFreeName;
}

}  // namespace FileCreator
