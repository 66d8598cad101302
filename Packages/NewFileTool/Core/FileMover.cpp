#include "NewFileTool/Core/FileMover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <system_error>

#include "PellomarCore/Core/FileSystem.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* dsStore = ".DS_Store";
constexpr int lastNumber = 9999;

std::string hiddenSibling(const fs::path& path, const char* tag) {
    return "." + path.filename().string() + tag + FileSystem::randomHex(4);
}

std::optional<struct stat> lstatOf(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

bool itemExists(const fs::path& path) {
    return lstatOf(path).has_value();
}

bool isRegularDSStore(const fs::path& folder, const std::string& name) {
    if (name != dsStore) return false;
    const auto st = lstatOf(folder / name);
    return st && S_ISREG(st->st_mode);
}

// The names in a folder, in the file system's order; none when it cannot be listed.
std::optional<std::vector<std::string>> listFolder(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed) return std::nullopt;
    return names;
}

// Standardised (no "." or ".." components), absolute, without a trailing slash.
fs::path standardised(const fs::path& path) {
    fs::path p = fs::absolute(path).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// --- copying across file systems ---------------------------------------------

bool copyTree(const fs::path& from, const fs::path& to, const MoveSteps& steps) {
    const auto st = lstatOf(from);
    if (!st) return false;
    if (S_ISREG(st->st_mode)) return steps.copyFile(from, to);
    if (S_ISLNK(st->st_mode)) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(from, ec);
        if (ec || ::symlink(target.c_str(), to.c_str()) != 0) return false;
        const timespec times[2] = {st->st_atim, st->st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return true;
    }
    if (S_ISDIR(st->st_mode)) {
        if (::mkdir(to.c_str(), 0700) != 0) return false;
        const auto names = listFolder(from);
        if (!names) return false;
        for (const auto& name : *names) {
            if (!copyTree(from / name, to / name, steps)) return false;
        }
        if (::chmod(to.c_str(), st->st_mode & 07777) != 0) return false;
        if (::geteuid() == 0) (void)::lchown(to.c_str(), st->st_uid, st->st_gid);
        const timespec times[2] = {st->st_atim, st->st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, 0);
        return true;
    }
    return false;  // devices, pipes and sockets are not moved across file systems
}

// True when the copy has the source's shape: the same entries, types, file
// sizes and link targets at every level.
bool sameTree(const fs::path& a, const fs::path& b) {
    const auto sa = lstatOf(a);
    const auto sb = lstatOf(b);
    if (!sa || !sb || (sa->st_mode & S_IFMT) != (sb->st_mode & S_IFMT)) return false;
    if (S_ISREG(sa->st_mode)) return sa->st_size == sb->st_size;
    if (S_ISLNK(sa->st_mode)) {
        std::error_code ea, eb;
        return fs::read_symlink(a, ea) == fs::read_symlink(b, eb) && !ea && !eb;
    }
    if (!S_ISDIR(sa->st_mode)) return false;
    const auto na = listFolder(a);
    const auto nb = listFolder(b);
    if (!na || !nb) return false;
    if (std::set<std::string>(na->begin(), na->end()) != std::set<std::string>(nb->begin(), nb->end())) return false;
    for (const auto& name : *na) {
        if (!sameTree(a / name, b / name)) return false;
    }
    return true;
}

// Whether every folder of the tree lets its entries be removed, so removing
// the source after a copy is not refused half-way.
bool canEmptyTree(const fs::path& path) {
    const auto st = lstatOf(path);
    if (!st || !S_ISDIR(st->st_mode)) return true;
    if (::access(path.c_str(), W_OK | X_OK) != 0) return false;
    const auto names = listFolder(path);
    if (!names) return false;
    for (const auto& name : *names) {
        if (!canEmptyTree(path / name)) return false;
    }
    return true;
}

bool removeTree(const fs::path& path, const MoveSteps& steps) {
    const auto st = lstatOf(path);
    if (!st) return true;
    if (S_ISDIR(st->st_mode)) {
        const auto names = listFolder(path);
        if (!names) return false;
        bool ok = true;
        for (const auto& name : *names) ok = removeTree(path / name, steps) && ok;
        if (!ok) return false;
    }
    return steps.removeItem(path);
}

// Our own staging copy: removed with the real steps, whatever the test seam does.
void discard(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

bool moveAcrossFileSystems(const fs::path& from, const fs::path& to, const MoveSteps& steps) {
    // 1. A complete, checked copy under a hidden name beside the destination.
    const fs::path staging = to.parent_path() / hiddenSibling(to, ".moving-");
    if (!copyTree(from, staging, steps) || !sameTree(from, staging) || !canEmptyTree(from)) {
        discard(staging);
        return false;
    }
    // 2. Take the source out of view; if that is refused it cannot be removed either.
    const fs::path aside = from.parent_path() / hiddenSibling(from, ".moved-");
    if (!steps.renameNoReplace(from, aside)) {
        discard(staging);
        return false;
    }
    // 3. The copy gets its name, unless something took the name meanwhile.
    if (!steps.renameNoReplace(staging, to)) {
        FileSystem::renameNoReplace(aside, from);
        discard(staging);
        return false;
    }
    // 4. The item is whole at the destination; remove the source. Should that
    //    stop half-way, what is left goes back under its own name rather than
    //    staying hidden.
    if (!removeTree(aside, steps)) FileSystem::renameNoReplace(aside, from);
    return true;
}
}  // namespace

// --- MoveSteps -------------------------------------------------------------------

bool MoveSteps::renameNoReplace(const fs::path& from, const fs::path& to) const {
    return FileSystem::renameNoReplace(from, to);
}

bool MoveSteps::copyFile(const fs::path& from, const fs::path& to) const {
    FileSystem::UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) return false;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FileSystem::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return false;
    std::vector<char> buffer(1 << 18);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!FileSystem::writeAll(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return false;
    }
    if (::geteuid() == 0) (void)::fchown(out.get(), st.st_uid, st.st_gid);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    return ::fchmod(out.get(), st.st_mode & 07777) == 0 && ::futimens(out.get(), times) == 0 && ::fsync(out.get()) == 0 &&
           out.close();
}

bool MoveSteps::removeItem(const fs::path& path) const {
    const auto st = lstatOf(path);
    if (!st) return false;
    return (S_ISDIR(st->st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0;
}

const MoveSteps& MoveSteps::system() {
    static const MoveSteps steps;
    return steps;
}

// --- FileMover -------------------------------------------------------------------

namespace FileMover {

fs::path freeURL(const std::string& name, const fs::path& folder) {
    // The extension is what follows the last dot, unless the dot starts the
    // name (hidden files) or ends it, or the extension holds a space.
    std::string base = name;
    std::string extension;
    if (const auto dot = name.rfind('.');
        dot != std::string::npos && dot > 0 && dot + 1 < name.size() && name.find(' ', dot) == std::string::npos) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    const auto withExtension = [&](std::string stem) { return extension.empty() ? stem : stem + "." + extension; };

    if (!itemExists(folder / name)) return folder / name;
    for (int n = 2; n <= lastNumber; ++n) {
        fs::path candidate = folder / withExtension(base + " " + std::to_string(n));
        if (!itemExists(candidate)) return candidate;
    }
    return folder / withExtension(base + " " + FileSystem::randomUUID());
}

bool isPlainFolder(const fs::path& path) {
    const auto st = lstatOf(path);
    return st && S_ISDIR(st->st_mode);
}

bool moveItem(const fs::path& from, const fs::path& to, const MoveSteps& steps) {
    if (steps.renameNoReplace(from, to)) return true;
    if (errno != EXDEV) return false;
    return moveAcrossFileSystems(from, to, steps);
}

bool mergeContents(const fs::path& source, const fs::path& destination, const MoveSteps& steps) {
    const auto names = listFolder(source);
    if (!names) return false;
    bool ok = true;
    for (const auto& name : *names) {
        if (isRegularDSStore(source, name)) continue;
        const fs::path entry = source / name;
        const fs::path target = destination / name;
        if (isPlainFolder(entry) && isPlainFolder(target)) {
            ok = mergeContents(entry, target, steps) && ok;
        } else {
            ok = moveItem(entry, freeURL(name, destination), steps) && ok;
        }
    }
    if (!ok) return false;

    const auto left = listFolder(source);
    if (!left) return false;
    for (const auto& name : *left) {
        if (!isRegularDSStore(source, name)) return false;
    }
    if (isRegularDSStore(source, dsStore)) steps.removeItem(source / dsStore);
    return steps.removeItem(source);
}

MoveReport place(const std::vector<fs::path>& sources, const fs::path& destination, bool merging, const MoveSteps& steps) {
    MoveReport report;
    std::error_code ec;
    fs::path resolvedDestination = fs::weakly_canonical(standardised(destination), ec);
    if (ec) resolvedDestination = standardised(destination);
    const std::string destinationText = resolvedDestination.string();

    for (const auto& source : sources) {
        // Paths come from the shared cut list: only absolute ones name an item;
        // a relative one would be looked up in our own working folder.
        if (!source.is_absolute()) {
            report.missing.push_back(source);
            continue;
        }
        if (!destination.is_absolute()) {
            report.failed.push_back(source);
            continue;
        }
        std::error_code sec;
        const fs::path resolved = fs::canonical(standardised(source), sec);
        if (sec) {
            report.missing.push_back(source);
            continue;
        }
        const std::string sourceText = resolved.string();
        if (resolved.parent_path().string() == destinationText) {
            report.unchanged.push_back(source);
            continue;
        }
        if (destinationText == sourceText || destinationText.rfind(sourceText + "/", 0) == 0 || sourceText == "/") {
            report.failed.push_back(source);
            continue;
        }
        const fs::path target = resolvedDestination / resolved.filename();
        if (merging && isPlainFolder(resolved) && isPlainFolder(target)) {
            if (mergeContents(resolved, target, steps))
                report.moved.push_back(target);
            else
                report.failed.push_back(source);
            continue;
        }
        const fs::path free = freeURL(resolved.filename().string(), resolvedDestination);
        if (moveItem(resolved, free, steps))
            report.moved.push_back(free);
        else
            report.failed.push_back(source);
    }
    return report;
}

MoveReport move(const std::vector<fs::path>& sources, const fs::path& destination, const MoveSteps& steps) {
    return place(sources, destination, false, steps);
}

MoveReport merge(const std::vector<fs::path>& sources, const fs::path& destination, const MoveSteps& steps) {
    return place(sources, destination, true, steps);
}

}  // namespace FileMover
