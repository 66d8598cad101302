#include "NewFileTool/Core/FileCreator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <charconv>
#include <optional>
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

// Gives the staged content the first free name of the kind in the folder.
NewFileResult<fs::path> publishUnderFreeName(int dirFd, const fs::path& folder, const FileKind& kind, Staged& staged) {
    // The names seen taken are skipped; the publishing step below still
    // refuses a name that was taken in the meantime.
    const std::vector<bool> taken = takenNumbers(dirFd, kind);
    for (int n = 1; n <= lastNumber; ++n) {
        if (taken[static_cast<std::size_t>(n)]) continue;
        const std::string name = candidateName(kind, n);
        switch (staged.publish(dirFd, name)) {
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

// What a request's journal notes once its file is written whole under the
// hidden name: the file's device and inode, as "made <device> <inode>".
struct Made {
    dev_t device;
    ino_t inode;
};

std::string noteOf(const struct stat& st) {
    return "made " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino);
}

std::optional<Made> madeOf(const std::optional<std::string>& note) {
    if (!note || note->rfind("made ", 0) != 0) return std::nullopt;
    const char* at = note->data() + 5;
    const char* end = note->data() + note->size();
    unsigned long long device = 0;
    unsigned long long inode = 0;
    auto read = std::from_chars(at, end, device);
    if (read.ec != std::errc() || read.ptr == end || *read.ptr != ' ') return std::nullopt;
    read = std::from_chars(read.ptr + 1, end, inode);
    if (read.ec != std::errc() || read.ptr != end) return std::nullopt;
    return Made{static_cast<dev_t>(device), static_cast<ino_t>(inode)};
}

bool isFile(const struct stat& st, const Made& made) {
    return S_ISREG(st.st_mode) && st.st_dev == made.device && st.st_ino == made.inode;
}

// The name in the folder of the file `made`, other than `except`; none when it is not there.
std::optional<std::string> nameOf(int dirFd, const Made& made, const std::string& except) {
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return std::nullopt;
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_ino != made.inode || entry->d_name == except) continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && isFile(st, made)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(listing);
    return found;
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
    return publishUnderFreeName(dir.get(), folder, kind, *staged);
}

std::optional<NewFileResult<fs::path>> create(const FileKind& kind, const fs::path& folder, const ImageEncoder* encoder,
                                              RequestJournal& journal) {
    const std::string& id = journal.requestID();
    if (id.empty() || id.find('/') != std::string::npos) return NewFileError::couldNotWrite;
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return NewFileError::couldNotWrite;
    const std::string hidden = FileSystem::temporaryPrefix(candidateName(kind, 1)) + id;
    // Forgets the note before the hidden file goes, so that no note ever
    // speaks of a file that is gone without having its name.
    const auto failed = [&](std::optional<HiddenFile>& file, NewFileError error) {
        journal.forget();
        file.reset();
        return error;
    };
    std::optional<HiddenFile> file;

    struct stat st {};
    if (const auto made = madeOf(journal.entry())) {
        if (::fstatat(dir.get(), hidden.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !isFile(st, *made)) {
            // Renamed by an earlier attempt: made, whatever its name is now.
            if (const auto name = nameOf(dir.get(), *made, hidden)) return folder / *name;
            return std::nullopt;
        }
        if (st.st_nlink > 1) {
            // Linked to its name already, where renaming is a link and an unlink.
            if (const auto name = nameOf(dir.get(), *made, hidden)) {
                ::unlinkat(dir.get(), hidden.c_str(), 0);
                return folder / *name;
            }
        }
        file.emplace(dir.get(), hidden);
    } else {
        // Nothing noted: what an attempt cut short left under the hidden name is unfinished.
        if (::fstatat(dir.get(), hidden.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(dir.get(), hidden.c_str(), 0);
        auto bytes = kind.templateData(encoder);
        if (!bytes) return failed(file, NewFileError::couldNotWrite);
        UniqueFd fd(::openat(dir.get(), hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!fd) return failed(file, NewFileError::couldNotWrite);
        file.emplace(dir.get(), hidden);
        if (!writeAll(fd.get(), *bytes) || ::fstat(fd.get(), &st) != 0 || !fd.close() || !journal.note(noteOf(st)))
            return failed(file, NewFileError::couldNotWrite);
    }
    auto named = publishUnderFreeName(dir.get(), folder, kind, *file);
    if (!named) return failed(file, named.error());
    return named;
}

}  // namespace FileCreator
