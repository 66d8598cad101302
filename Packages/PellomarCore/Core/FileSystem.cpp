/*
 * Wraps raw POSIX calls so that each helper either finishes its whole job or fails with errno set.
 * Every read goes through one helper that checks the opened descriptor itself, so the file that is
 * measured is the file that is read. Atomic writes create a uniquely named temporary sibling,
 * using randomHex, and rename it into place. Moving a file aside tries renameNoReplace on numbered
 * candidate names in turn. UniqueFd ties each opened descriptor to a scope, and it keeps errno
 * across the close so that cleanup never hides the error a caller reports.
 */
#include "PellomarCore/Core/FileSystem.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace FileSystem {

// Falls back in order: a non-empty HOME, then the password entry of the real user id, then the
// root folder, so the result is never empty.
fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

fs::path configHome() {
    // Only an absolute value counts: an empty or relative value such as "cfg" is ignored and the
    // default is used.
    if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v == '/') return v;
    return homeFolder() / ".config";
}

fs::path dataHome() {
    if (const char* v = std::getenv("XDG_DATA_HOME"); v && *v == '/') return v;
    return homeFolder() / ".local" / "share";
}

bool makeFolders(const fs::path& folder, unsigned mode, fs::path* failed) {
    fs::path partial;
    // Makes each prefix in turn: for "/a/b" it tries "/a" and then "/a/b".
    for (const auto& part : folder) {
        partial /= part;
        // Skips the root itself and the empty last component that a trailing slash gives.
        if (partial == partial.root_path() || part.empty()) continue;
        if (::mkdir(partial.c_str(), mode) == 0) {
            // The umask may have taken bits away, and a folder without its
            // owner's write bit holds nothing, not even the path's next folder.
            if (::chmod(partial.c_str(), mode) == 0) continue;
        } else if (errno == EEXIST) {
            // An existing entry is accepted as it is, and its mode is left alone.
            continue;
        }
        // Reached when mkdir fails for another reason or chmod fails; errno is still that call's
        // error.
        if (failed) *failed = partial;
        return false;
    }
    return true;
}

void UniqueFd::reset(int fd) {
    // Resetting to the descriptor already held does not close it.
    if (fd_ >= 0 && fd_ != fd) {
        // errno is saved so that a close during cleanup does not overwrite an error the caller is
        // about to report, such as EFBIG.
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

bool UniqueFd::close() {
    if (fd_ < 0) return true;
    // Ownership is released first, so a failed close is never retried by reset or by the
    // destructor.
    const int fd = release();
    return ::close(fd) == 0;
}

bool writeAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // Sends only what remains: after 10 bytes of 25 are written, the next call sends 15 bytes
        // from offset 10.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write of zero bytes makes no progress, so it is turned into EIO instead of looping
        // forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {
// The bounded read of an opened descriptor: a regular file of at most `maxBytes`.
std::optional<std::string> readOpened(int fd, std::size_t maxBytes, const struct stat* expected) {
    struct stat st {};
    // Checks are made on the opened descriptor, not on the path, so they apply to exactly the file
    // being read.
    if (::fstat(fd, &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    if (expected && (st.st_dev != expected->st_dev || st.st_ino != expected->st_ino)) {
        errno = ESTALE;
        return std::nullopt;
    }
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        errno = EFBIG;
        return std::nullopt;
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // The file can grow after fstat, so the limit is checked again against the bytes actually
        // read.
        if (out.size() > maxBytes) {  // grew while being read
            errno = EFBIG;
            return std::nullopt;
        }
    }
    return out;
}

// O_NONBLOCK keeps a FIFO or device from holding the read; O_NOFOLLOW refuses links.
constexpr int readFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
}  // namespace

std::optional<std::string> readFile(const fs::path& path, std::size_t maxBytes) {
    UniqueFd fd(::open(path.c_str(), readFlags));
    if (!fd) return std::nullopt;
    return readOpened(fd.get(), maxBytes, nullptr);
}

std::optional<std::string> readLinkedFile(const fs::path& path, std::size_t maxBytes) {
    // The same flags without O_NOFOLLOW, so a link in the last component is opened through.
    UniqueFd fd(::open(path.c_str(), readFlags & ~O_NOFOLLOW));
    if (!fd) return std::nullopt;
    return readOpened(fd.get(), maxBytes, nullptr);
}

std::optional<std::string> readFileAt(int folderFd, const char* name, std::size_t maxBytes, const struct stat* expected) {
    // The name is resolved relative to the folder descriptor, and its last component is not
    // followed.
    UniqueFd fd(::openat(folderFd, name, readFlags));
    if (!fd) return std::nullopt;
    return readOpened(fd.get(), maxBytes, expected);
}

std::string randomHex(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        // Loops over short returns; flags 0 block until the kernel's source is initialised.
        const ssize_t n = ::getrandom(bytes.data() + got, count - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no randomness at all: nothing can be named safely
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * count);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Each byte becomes two digits, high nibble first: 0xa7 gives "a7".
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

std::string randomUUID() {
    std::string hex = randomHex(16);
    // Upper-cases the digits so that the nibble lambda and the digit table see one case.
    for (char& c : hex) c = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto nibble = [&](std::size_t i) { return hex[i] >= 'A' ? hex[i] - 'A' + 10 : hex[i] - '0'; };
    hex[12] = '4';                               // version 4
    hex[16] = digits[(nibble(16) & 0x3) | 0x8];  // RFC 4122 variant
    // Groups 8-4-4-4-12; positions 12 and 16 begin the third and fourth groups. A nibble of 0xf at
    // 16 becomes 0x3|0x8 = 0xb, which is 'B'.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
}

std::string temporaryPrefix(const std::string& name) {
    // For "notes.txt" this gives ".notes.txt.tmp-".
    return "." + name + ".tmp-";
}

bool writeAtomicallyAt(int folderFd, const std::string& name, const std::string& content, unsigned mode, AtomicWrite how) {
    const fs::path target(name);
    // The temporary file sits in the target's own folder, so the rename stays on one file system:
    // for "a/b.txt" it is "a/.b.txt.tmp-" followed by 16 hex digits.
    const std::string tmp = (target.parent_path() / (temporaryPrefix(target.filename().string()) + randomHex(8))).string();
    // O_EXCL refuses an existing name and O_NOFOLLOW refuses a link, so the content always goes
    // into a newly created file.
    UniqueFd fd(::openat(folderFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd) return false;
    // The umask only takes bits away at the creation: the mode set after it is the one asked.
    const bool ok = (how.umaskApplies || ::fchmod(fd.get(), mode) == 0) && writeAll(fd.get(), content) &&
                    (!how.flush || ::fsync(fd.get()) == 0) && fd.close() &&
                    ::renameat(folderFd, tmp.c_str(), folderFd, name.c_str()) == 0;
    // The && chain stops at the first failing step: chmod, write, fsync, close (which shows
    // deferred errors), then rename. The temporary file is then removed, keeping that step's
    // errno.
    if (!ok) {
        const int saved = errno;
        ::unlinkat(folderFd, tmp.c_str(), 0);
        errno = saved;
    }
    return ok;
}

bool writeAtomically(const fs::path& path, const std::string& content, unsigned mode, AtomicWrite how) {
    return writeAtomicallyAt(AT_FDCWD, path.string(), content, mode, how);
}

std::optional<FileStamp> stampOf(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    // Seconds and nanoseconds are folded into one count: 2 s and 5 ns give 2000000005.
    const auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileStamp{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

bool renameNoReplaceAt(int fromFolderFd, const char* from, int toFolderFd, const char* to) {
#ifdef SYS_renameat2
    // Flag 1 asks the kernel to fail with EEXIST instead of replacing `to`.
    if (::syscall(SYS_renameat2, fromFolderFd, from, toFolderFd, to, 1u /* RENAME_NOREPLACE */) == 0) return true;
    // Only an unsupported flag or call falls through to the link route; every other error, EEXIST
    // included, is returned.
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // File systems without renameat2: a hard link fails when the name is taken.
    if (::linkat(fromFolderFd, from, toFolderFd, to, 0) != 0) return false;
    ::unlinkat(fromFolderFd, from, 0);
    return true;
}

bool renameNoReplace(const fs::path& from, const fs::path& to) {
    return renameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

std::optional<fs::path> renameToFreeSibling(const fs::path& path, const std::string& suffix) {
    for (int n = 1; n < 10000; ++n) {
        // For "notes" with ".bak" the candidates are "notes.bak", then "notes.bak-2", and so on.
        fs::path candidate = path.string() + suffix + (n == 1 ? "" : "-" + std::to_string(n));
        if (renameNoReplace(path, candidate)) return candidate;
        // Only a taken name moves on to the next number; any other failure ends the search at
        // once.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace FileSystem
