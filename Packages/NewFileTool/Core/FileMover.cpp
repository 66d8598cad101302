#include "NewFileTool/Core/FileMover.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* dsStore = ".DS_Store";
constexpr int lastNumber = 9999;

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

// Our own hidden names: a copy being made beside its destination, and a source
// taken out of view once its copy has its name. Each carries its owner (the
// process id and that process's start time) and a random tag, so a paste that
// sweeps leftovers can tell a live move's copy from one a stopped move left.
// The length does not depend on the item's name, so an item of any name can move.
constexpr const char* stagingPrefix = ".pellomar-moving-";
constexpr const char* asidePrefix = ".pellomar-moved-";
// Leftovers of our own names whose owner is unknown (written by an earlier
// version, without an owner) and older than this were left by a move that stopped.
constexpr std::chrono::minutes leftoverAge{5};

constexpr std::size_t hiddenTagBytes = 8;

// The start time of a process in clock ticks since boot (field 22 of
// /proc/<pid>/stat); none when there is no such process.
std::optional<unsigned long long> startTimeOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    // The command name is in parentheses and may hold spaces: count fields after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int index = 3; fields >> field; ++index) {
        if (index == 22) {
            if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
            return std::stoull(field);
        }
    }
    return std::nullopt;
}

struct HiddenOwner {
    pid_t pid = 0;
    unsigned long long startTime = 0;
};

std::string ownerTag() {
    static const std::string tag = [] {
        const pid_t pid = ::getpid();
        return std::to_string(pid) + "-" + std::to_string(startTimeOf(pid).value_or(0)) + "-";
    }();
    return tag;
}

fs::path ownHiddenSibling(const fs::path& folder, const char* prefix) {
    return folder / (prefix + ownerTag() + FileSystem::randomHex(hiddenTagBytes));
}

bool allOf(const std::string& text, const char* characters) {
    return !text.empty() && text.find_first_not_of(characters) == std::string::npos;
}

// Whether `name` is one of our own hidden names: a prefix, then either an owner
// ("<pid>-<start time>-") and the random tag, or the random tag alone.
// `owner` is set for names that carry one.
bool isOwnHiddenName(const std::string& name, std::optional<HiddenOwner>& owner) {
    owner.reset();
    for (const std::string prefix : {stagingPrefix, asidePrefix}) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        if (rest.size() < 2 * hiddenTagBytes) return false;
        const std::string tag = rest.substr(rest.size() - 2 * hiddenTagBytes);
        if (!allOf(tag, "0123456789abcdef")) return false;
        const std::string head = rest.substr(0, rest.size() - 2 * hiddenTagBytes);
        if (head.empty()) return true;
        const auto dash = head.find('-');
        if (head.back() != '-' || dash == std::string::npos || dash + 1 == head.size()) return false;
        const std::string pid = head.substr(0, dash);
        const std::string start = head.substr(dash + 1, head.size() - dash - 2);
        if (!allOf(pid, "0123456789") || !allOf(start, "0123456789") || pid.size() > 9 || start.size() > 19) return false;
        owner = HiddenOwner{static_cast<pid_t>(std::stol(pid)), std::stoull(start)};
        return true;
    }
    return false;
}

// A move of another live process (or of this one) still owns the item.
// Where a start time cannot be read (no /proc), a process of that id that
// still runs counts as the owner: keeping a leftover is safer than removing a
// live move's copy.
bool ownerIsAlive(const HiddenOwner& owner) {
    if (const auto start = startTimeOf(owner.pid)) return *start == owner.startTime;
    return owner.pid > 0 && (::kill(owner.pid, 0) == 0 || errno == EPERM);
}

const Log& log() {
    static const Log l(LogCategory::newFile);
    return l;
}

// Copies the extended attributes (including access control lists) of one open
// item to another. A move keeps them where it can; those the destination
// refuses are logged, and the move goes on.
void copyExtendedAttributes(int in, int out, const fs::path& what) {
    const ssize_t size = ::flistxattr(in, nullptr, 0);
    if (size <= 0) return;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(in, names.data(), names.size());
    if (got <= 0) return;
    for (const char* name = names.data(); name < names.data() + got; name += std::strlen(name) + 1) {
        const ssize_t length = ::fgetxattr(in, name, nullptr, 0);
        std::vector<char> value(static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
        const ssize_t read = length < 0 ? -1 : ::fgetxattr(in, name, value.data(), value.size());
        if (read < 0 || ::fsetxattr(out, name, value.data(), static_cast<std::size_t>(read), 0) != 0) {
            log().error("Could not keep the extended attribute %s of %s: %s", name, what.string(), std::strerror(errno));
        }
    }
}

// What a copy must know as it goes: the first copy of each file with several
// links (so the other links are made as links again), and the folders made,
// which stay writable until the copy has its name and get their modes last.
struct CopyState {
    struct Folder {
        fs::path relative;
        struct stat st;
    };
    std::map<std::pair<dev_t, ino_t>, fs::path> linked;
    std::vector<Folder> folders;
};

bool copyTree(const fs::path& from, const fs::path& to, const fs::path& relative, const MoveSteps& steps, CopyState& state) {
    const auto st = lstatOf(from);
    if (!st) return false;
    if (S_ISREG(st->st_mode)) {
        const auto key = std::make_pair(st->st_dev, st->st_ino);
        if (st->st_nlink > 1) {
            if (const auto it = state.linked.find(key); it != state.linked.end())
                return ::link(it->second.c_str(), to.c_str()) == 0;
        }
        if (!steps.copyFile(from, to)) return false;
        if (st->st_nlink > 1) state.linked.emplace(key, to);
        return true;
    }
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
        state.folders.push_back({relative, *st});
        {
            FileSystem::UniqueFd in(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            FileSystem::UniqueFd out(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (in && out) copyExtendedAttributes(in.get(), out.get(), from);
        }
        const auto names = listFolder(from);
        if (!names) return false;
        for (const auto& name : *names) {
            if (!copyTree(from / name, to / name, relative / name, steps, state)) return false;
        }
        return true;
    }
    return false;  // devices, pipes and sockets are not moved across file systems
}

// Gives the folders of a named copy their modes, owners and times, deepest first.
void applyFolderAttributes(const fs::path& root, const CopyState& state) {
    for (auto it = state.folders.rbegin(); it != state.folders.rend(); ++it) {
        const fs::path folder = it->relative.empty() ? root : root / it->relative;
        ::chmod(folder.c_str(), it->st.st_mode & 07777);
        if (::geteuid() == 0) (void)::lchown(folder.c_str(), it->st.st_uid, it->st.st_gid);
        const timespec times[2] = {it->st.st_atim, it->st.st_mtim};
        ::utimensat(AT_FDCWD, folder.c_str(), times, 0);
    }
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

// Whether an item is marked immutable or append-only, which stops even root
// from removing it (or, for a folder, its entries).
bool removalLocked(const fs::path& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;  // opening devices or FIFOs could do harm
    FileSystem::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// Whether every folder of the tree lets its entries be removed, so removing
// the source after a copy is not refused half-way. Asked before anything is copied.
bool canEmptyTree(const fs::path& path) {
    const auto st = lstatOf(path);
    if (!st) return false;
    if (removalLocked(path, *st)) return false;
    if (!S_ISDIR(st->st_mode)) return true;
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

// Removes a tree of our own (a staging copy or a leftover), making its folders
// writable on the way; with the real steps, whatever the test seam does.
void discard(const fs::path& path) {
    const auto st = lstatOf(path);
    if (!st) return;
    if (S_ISDIR(st->st_mode)) {
        ::chmod(path.c_str(), 0700);
        if (const auto names = listFolder(path))
            for (const auto& name : *names) discard(path / name);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// The order keeps the item in sight at every moment: the checked copy gets
// its name (never replacing anything) before the source is taken away, so a
// stop in between leaves two visible copies, never none.
bool moveAcrossFileSystems(const fs::path& from, const fs::path& to, const MoveSteps& steps) {
    // 1. A source that could not be removed afterwards is refused before copying.
    if (!canEmptyTree(from)) return false;
    // 2. A complete, checked copy under a hidden name beside the destination.
    const fs::path staging = ownHiddenSibling(to.parent_path(), stagingPrefix);
    CopyState state;
    if (!copyTree(from, staging, {}, steps, state) || !sameTree(from, staging)) {
        discard(staging);
        return false;
    }
    // 3. The copy gets its name, unless something took the name meanwhile.
    if (!steps.renameNoReplace(staging, to)) {
        discard(staging);
        return false;
    }
    // 4. The source goes out of view; if that is refused, the copy goes back
    //    out of view instead and is removed, so the item stays in one place.
    const fs::path aside = ownHiddenSibling(from.parent_path(), asidePrefix);
    if (!steps.renameNoReplace(from, aside)) {
        if (FileSystem::renameNoReplace(to, staging)) discard(staging);
        return false;
    }
    // 5. The copy's folders get their modes; the source is removed. Should that
    //    stop half-way, what is left goes back under its own name rather than
    //    staying hidden.
    applyFolderAttributes(to, state);
    if (!removeTree(aside, steps)) FileSystem::renameNoReplace(aside, from);
    return true;
}

}  // namespace

// --- MoveSteps -------------------------------------------------------------------

bool MoveSteps::renameNoReplace(const fs::path& from, const fs::path& to) const {
    return FileSystem::renameNoReplace(from, to);
}

namespace {
// Copies the bytes of [from, to) of `in` to the same place in `out`.
bool copyRange(int in, int out, off_t from, off_t to, std::vector<char>& buffer) {
    while (from < to) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(to - from, static_cast<off_t>(buffer.size())));
        const ssize_t n = ::pread(in, buffer.data(), want, from);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (::lseek(out, from, SEEK_SET) != from) return false;
        if (!FileSystem::writeAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return false;
        from += n;
    }
    return true;
}
}  // namespace

bool MoveSteps::copyFile(const fs::path& from, const fs::path& to) const {
    FileSystem::UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) return false;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FileSystem::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return false;
    // Only the data is copied; holes stay holes (the size is set at the end).
    std::vector<char> buffer(1 << 18);
    for (off_t offset = 0; offset < st.st_size;) {
        off_t data = ::lseek(in.get(), offset, SEEK_DATA);
        off_t hole = st.st_size;
        if (data < 0) {
            if (errno == ENXIO) break;  // nothing but a hole to the end
            data = offset;              // no hole search on this file system: copy the rest
        } else {
            hole = ::lseek(in.get(), data, SEEK_HOLE);
            if (hole < 0) hole = st.st_size;
        }
        if (!copyRange(in.get(), out.get(), data, std::min(hole, st.st_size), buffer)) return false;
        offset = hole;
    }
    if (::ftruncate(out.get(), st.st_size) != 0) return false;
    copyExtendedAttributes(in.get(), out.get(), from);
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

fs::path freePath(const std::string& name, const fs::path& folder) {
    // The extension is what follows the last dot, unless the dot starts the
    // name (hidden files) or ends it, or the extension holds a space.
    std::string base = name;
    std::string extension;
    if (const auto dot = name.rfind('.');
        dot != std::string::npos && dot > 0 && dot + 1 < name.size() && name.find(' ', dot) == std::string::npos) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    // A numbered name that would be longer than a name may be shortens the
    // base (at a character boundary), never the number or the extension.
    const auto withExtension = [&](const std::string& suffix) {
        const std::size_t tail = suffix.size() + (extension.empty() ? 0 : extension.size() + 1);
        std::string stem = base;
        if (stem.size() + tail > NAME_MAX) {
            std::size_t keep = tail < NAME_MAX ? NAME_MAX - tail : 0;
            while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
            stem.resize(keep);
        }
        stem += suffix;
        return extension.empty() || stem.size() + extension.size() + 1 > NAME_MAX ? stem : stem + "." + extension;
    };

    if (!itemExists(folder / name)) return folder / name;
    for (int n = 2; n <= lastNumber; ++n) {
        fs::path candidate = folder / withExtension(" " + std::to_string(n));
        if (!itemExists(candidate)) return candidate;
    }
    return folder / withExtension(" " + FileSystem::randomUUID());
}

void removeLeftovers(const fs::path& folder, std::chrono::seconds age) {
    const auto names = listFolder(folder);
    if (!names) return;
    const auto oldest = std::chrono::system_clock::now() - age;
    for (const auto& name : *names) {
        std::optional<HiddenOwner> owner;
        if (!isOwnHiddenName(name, owner)) continue;
        if (owner && ownerIsAlive(*owner)) continue;  // a move under way, however long it takes
        const auto st = lstatOf(folder / name);
        if (!st || st->st_uid != ::geteuid()) continue;
        const auto changed = std::chrono::system_clock::from_time_t(std::max(st->st_mtim.tv_sec, st->st_ctim.tv_sec));
        if (!owner && changed > oldest) continue;  // no owner to ask: perhaps a move under way
        discard(folder / name);
    }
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
            ok = moveItem(entry, freePath(name, destination), steps) && ok;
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
    // What moves that stopped part-way left under our own hidden names.
    std::set<fs::path> swept;
    const auto sweep = [&swept](const fs::path& folder) {
        if (swept.insert(folder).second) removeLeftovers(folder, leftoverAge);
    };
    sweep(resolvedDestination);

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
        sweep(resolved.parent_path());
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
        const fs::path free = freePath(resolved.filename().string(), resolvedDestination);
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
