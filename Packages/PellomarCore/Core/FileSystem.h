#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// File helpers shared by the stores and the file tools: XDG folders, an owned
// descriptor, complete writes, bounded reads that never follow a link or wait
// on a FIFO, atomic writes, renames that never replace an existing item, and
// random names. Every function reports failure with errno set.
namespace FileSystem {
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path configHome();
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path dataHome();
// The user's home folder: $HOME, else the user database's entry.
std::filesystem::path homeFolder();

// Creates `folder` and any missing parents with exactly `mode`, whatever the
// umask; folders that exist already are fine and keep their modes. False with errno set, and the folder
// that could not be made in `failed` when given.
bool makeFolders(const std::filesystem::path& folder, unsigned mode, std::filesystem::path* failed = nullptr);

// Owns one file descriptor and closes it when destroyed or reset.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives up ownership without closing.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (keeping errno) and takes `fd`.
    void reset(int fd = -1);
    // Closes now and reports whether the close succeeded (a deferred write
    // error shows here); false with errno set.
    bool close();

private:
    int fd_ = -1;
};

// Writes all of `bytes`, going on after short writes and interruptions.
bool writeAll(int fd, std::string_view bytes);

// The contents of the regular file `path` (the last component is never
// followed) of at most `maxBytes`; none with errno set otherwise: ELOOP for a
// link, EINVAL for anything but a regular file, EFBIG when it is larger, or
// the error of the open or read.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes);
// The same, following links: for files the system installs as links (desktop
// entries that package managers export).
std::optional<std::string> readLinkedFile(const std::filesystem::path& path, std::size_t maxBytes);
// The same for the entry `name` of the open folder `folderFd`; when `expected`
// is given, also none (ESTALE) unless the opened file is that very inode.
std::optional<std::string> readFileAt(int folderFd, const char* name, std::size_t maxBytes,
                                      const struct stat* expected = nullptr);

// The prefix of the temporary siblings that writeAtomically() makes for `name`.
std::string temporaryPrefix(const std::string& name);
// How writeAtomically() writes.
struct AtomicWrite {
    // The file gets exactly the mode asked, whatever the umask, unless set:
    // then the umask takes its bits away, as for a file the user makes.
    bool umaskApplies = false;
    // Flushed to the disk before it replaces the old file, so that a crash
    // leaves the old file or the new one whole.
    bool flush = true;
};
// Writes `content` to a temporary sibling and renames it over `path`.
bool writeAtomically(const std::filesystem::path& path, const std::string& content, unsigned mode, AtomicWrite how = {});
// The same for the entry `name` of the open folder `folderFd`.
bool writeAtomicallyAt(int folderFd, const std::string& name, const std::string& content, unsigned mode, AtomicWrite how = {});

// What tells one version of a file from another: a write that replaces the
// file gives it another inode, one in place other times or another size.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    long long mtimeNs = -1;
    long long ctimeNs = -1;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of `path` now (the last component is never followed, as the
// reads above do not follow it); none with errno set (ENOENT: no file).
std::optional<FileStamp> stampOf(const std::filesystem::path& path);

// Renames `from` to `to` only when nothing exists at `to` (never replaces),
// with a hard link and an unlink where the file system lacks the atomic form.
// False with errno set (EEXIST when the name is taken, EXDEV across file systems).
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
bool renameNoReplaceAt(int fromFolderFd, const char* from, int toFolderFd, const char* to);
// Moves `path` aside to the first free name of the form <path><suffix>, <path><suffix>-2, ...
std::optional<std::filesystem::path> renameToFreeSibling(const std::filesystem::path& path, const std::string& suffix);

// `count` bytes from the kernel's random source, as lower-case hexadecimal.
std::string randomHex(std::size_t count);
// A random (version 4) UUID in its upper-case 36-character text form.
std::string randomUUID();
}  // namespace FileSystem
