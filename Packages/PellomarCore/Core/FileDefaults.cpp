#include "PellomarCore/Core/FileDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/SuiteLock.h"

namespace fs = std::filesystem;

namespace {

const Log& log() {
    static const Log l(LogCategory::tools);
    return l;
}

std::string errorText() {
    return std::strerror(errno);
}

}  // namespace

fs::path FileDefaults::pathForSuite(const std::string& suiteName) {
    return FileSystem::configHome() / "pellomar-kit" / (suiteName + ".json");
}

std::unique_ptr<FileDefaults> FileDefaults::openSuite(const std::string& suiteName) {
    const auto file = pathForSuite(suiteName);
    std::error_code ec;
    FileSystem::makeFolders(file.parent_path(), 0700);
    if (!fs::is_directory(file.parent_path(), ec)) return nullptr;
    // The settings are the user's alone. The mode is changed on the folder
    // opened, never through its path: a folder that is a link to one of the
    // user's own (from a dotfiles manager) keeps the mode the user gave it.
    const FileSystem::UniqueFd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (folder && ::fstat(folder.get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700)
        ::fchmod(folder.get(), 0700);
    // Once per suite and process: suites are opened again on every read.
    static std::mutex sweptMutex;
    static std::set<fs::path> swept;
    if (std::lock_guard guard(sweptMutex); swept.insert(file).second)
        sweepTemporaryFiles(file, std::chrono::duration_cast<std::chrono::seconds>(staleTemporaryAge));
    return std::make_unique<FileDefaults>(file);
}

FileDefaults::FileDefaults(fs::path file, Limits limits) : file_(std::move(file)), limits_(limits) {}

void FileDefaults::sweepTemporaryFiles(const fs::path& file, std::chrono::seconds age) {
    const std::string prefix = FileSystem::temporaryPrefix(file.filename().string());
    const auto oldest = std::chrono::system_clock::now() - age;
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) > oldest) continue;  // a write under way
        if (::unlink(it->path().c_str()) == 0) log().info("Removed a left-over temporary file %s", name);
    }
}

std::optional<fs::path> FileDefaults::dataFile() const {
    struct stat st {};
    if (::lstat(file_.c_str(), &st) != 0) {
        if (errno == ENOENT) return file_;
        log().error("Suite file %s cannot be looked at: %s", file_.string(), errorText());
        return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) return file_;
    // A link, as a dotfiles manager makes: the suite lives in the user's own file.
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(file_, ec);
    if (ec) {
        log().error("Suite link %s cannot be followed: %s", file_.string(), ec.message());
        return std::nullopt;
    }
    struct stat tst {};
    if (::lstat(target.c_str(), &tst) != 0) {
        if (errno == ENOENT) return target;
    } else if (S_ISREG(tst.st_mode) && tst.st_uid == ::geteuid()) {
        return target;
    }
    log().error("Suite link %s does not lead to a file of this user", file_.string());
    return std::nullopt;
}

bool FileDefaults::refreshLocked(bool haveFileLock) const {
    const auto data = dataFile();
    if (!data) {
        loaded_.reset();
        return false;
    }
    const auto now = FileSystem::stampOf(*data);
    if (!now) {
        if (errno == ENOENT) {
            values_.clear();
            loaded_ = FileSystem::FileStamp{};
            dropOverwrittenLocked();
            return true;
        }
        log().error("Suite file %s cannot be looked at: %s", data->string(), errorText());
        loaded_.reset();
        return false;
    }
    if (loaded_ == now) return true;

    errno = 0;
    auto text = FileSystem::readFile(*data, limits_.maxBytes);
    if (!text && errno != EFBIG) {
        // Not a judgement on the file's bytes (too many open files, no
        // permission, not a plain file): keep what was read before, write
        // nothing over the file, and try again at the next access.
        log().error("Suite file %s could not be read: %s; keeping the values read before", data->string(), errorText());
        loaded_.reset();
        return false;
    }
    if (auto decoded = text ? SuiteCodec::decode(*text, limits_.codec()) : std::nullopt) {
        values_ = std::move(*decoded);
        loaded_ = now;
        dropOverwrittenLocked();
        return true;
    }
    // Read in full (or larger than any suite) and not a suite: keep the file
    // for the user under a new name and start empty.
    std::optional<SuiteLock> lock;
    if (!haveFileLock) {
        // No wait: a read may run on the main loop, and the next access tries again.
        lockFolder(lock, std::chrono::milliseconds(0));
        if (!lock->held()) {
            loaded_.reset();
            return false;
        }
    }
    if (FileSystem::stampOf(*data) == now) {
        if (auto aside = FileSystem::renameToFreeSibling(*data, ".corrupt")) {
            log().error("Suite file could not be decoded; set aside as %s", aside->string());
        } else {
            log().error("Suite file could not be decoded and could not be set aside: %s", data->string());
            loaded_.reset();
            return false;
        }
    }
    values_.clear();
    loaded_.reset();
    return true;
}

FileDefaults::~FileDefaults() {
    std::lock_guard guard(mutex_);
    if (kept_.empty()) return;
    // The last attempt is brief: a program that can wait longer calls writeKept() before.
    if (writeLocked({}, limits_.keepWait) == Written::notLocked)
        log().error("Suite %s could not be locked (%s); %s not written", file_.string(), lockError_, names(kept_));
}

template <typename Map>
std::string FileDefaults::names(const Map& changes) {
    std::string text;
    for (const auto& [key, value] : changes) text += (text.empty() ? "" : ", ") + key;
    return text;
}

std::map<std::string, DefaultsValue> FileDefaults::withChanges(std::map<std::string, DefaultsValue> values,
                                                               const Changes& changes) {
    for (const auto& [key, value] : changes) {
        if (value) {
            values.insert_or_assign(key, *value);
        } else {
            values.erase(key);
        }
    }
    return values;
}

std::optional<DefaultsValue> FileDefaults::heldLocked(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void FileDefaults::dropOverwrittenLocked() const {
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (heldLocked(it->first) == it->second.held) {
            ++it;
            continue;
        }
        log().error(
            "Suite %s: another process stored %s after this change of it was kept; its value stands "
            "and the kept change is dropped",
            file_.string(), it->first);
        settleLocked(it->second, false);
        it = kept_.erase(it);
    }
}

void FileDefaults::settleLocked(Kept& kept, bool stored) const {
    for (Settled& settled : kept.settled) toTell_.emplace_back(std::move(settled), stored);
    kept.settled.clear();
}

void FileDefaults::settleAllKeptLocked(bool stored) const {
    for (auto& [key, kept] : kept_) settleLocked(kept, stored);
    kept_.clear();
}

void FileDefaults::tellSettled() const {
    std::vector<std::pair<Settled, bool>> answers;
    {
        std::lock_guard guard(mutex_);
        answers.swap(toTell_);
    }
    for (auto& [settled, stored] : answers) settled(stored);
}

void FileDefaults::retryKeptLocked() const {
    // A read does not wait for the lock: it tries once, and a later access or writeKept() tries again.
    if (!kept_.empty()) (void)writeLocked({}, std::chrono::milliseconds(0));
}

bool FileDefaults::writeKept(std::chrono::milliseconds wait) {
    bool written = false;
    {
        std::lock_guard guard(mutex_);
        if (!kept_.empty()) (void)writeLocked({}, wait);
        written = kept_.empty();
    }
    tellSettled();
    return written;
}

void FileDefaults::lockFolder(std::optional<SuiteLock>& lock, std::chrono::milliseconds wait) const {
    if (wait > std::chrono::milliseconds(0)) ++lockWaits_;
    lock.emplace(file_.parent_path(), wait);
}

int FileDefaults::lockWaits() const {
    std::lock_guard guard(mutex_);
    return lockWaits_;
}

std::vector<std::string> FileDefaults::keptKeys() const {
    std::lock_guard guard(mutex_);
    std::vector<std::string> keys;
    for (const auto& [key, change] : kept_) keys.push_back(key);
    return keys;
}

std::optional<DefaultsValue> FileDefaults::object(const std::string& key) const {
    std::optional<DefaultsValue> value;
    {
        std::lock_guard guard(mutex_);
        retryKeptLocked();
        refreshLocked();
        const auto change = kept_.find(key);
        value = change != kept_.end() ? change->second.value : heldLocked(key);
    }
    tellSettled();
    return value;
}

std::map<std::string, DefaultsValue> FileDefaults::snapshot() const {
    std::map<std::string, DefaultsValue> values;
    {
        std::lock_guard guard(mutex_);
        retryKeptLocked();
        refreshLocked();
        values = values_;
        for (const auto& [key, change] : kept_) {
            if (change.value) {
                values.insert_or_assign(key, *change.value);
            } else {
                values.erase(key);
            }
        }
    }
    tellSettled();
    return values;
}

void FileDefaults::set(const std::string& key, DefaultsValue value) {
    change(key, std::move(value), true);
}
void FileDefaults::remove(const std::string& key) {
    change(key, std::nullopt, true);
}
Defaults::Outcome FileDefaults::setTracked(const std::string& key, DefaultsValue value, Settled settled) {
    return change(key, std::move(value), true, std::move(settled));
}
bool FileDefaults::trySet(const std::string& key, DefaultsValue value) {
    return change(key, std::move(value), false) == Outcome::stored;
}
bool FileDefaults::tryRemove(const std::string& key) {
    return change(key, std::nullopt, false) == Outcome::stored;
}

Defaults::Outcome FileDefaults::change(const std::string& key, const std::optional<DefaultsValue>& value, bool keepUntilLocked,
                                       Settled settled) {
    std::unique_lock guard(mutex_);
    if (value && !SuiteCodec::encode({{key, *value}}, limits_.codec())) {
        log().error("The value of %s cannot be stored (not finite, not UTF-8, nested too deep, or too large); not written", key);
        return Outcome::refused;
    }
    // Storing what the file already holds writes nothing (no lock, no sync):
    // tools store back values they read, often at start-up.
    if (kept_.empty() && refreshLocked() && heldLocked(key) == value) return Outcome::stored;
    // A change made while others are kept does not wait: the lock was held at
    // the last try, and the kept-changes timer tries again soon. So a burst of
    // changes costs the main loop one short wait, not one per change.
    const auto wait = !keepUntilLocked ? limits_.lockWait : kept_.empty() ? limits_.keepWait : std::chrono::milliseconds(0);
    const Written written = writeLocked({{key, value}}, wait);
    if (written != Written::notLocked) {
        // A change of the key refused now replaces one kept from earlier, which
        // is then not written later either: its caller may have been told of
        // the refusal as the end of its change.
        if (const auto earlier = kept_.find(key); written == Written::failed && earlier != kept_.end()) {
            settleLocked(earlier->second, false);
            kept_.erase(earlier);
        }
        guard.unlock();
        tellSettled();
        return written == Written::written ? Outcome::stored : Outcome::refused;
    }
    // Another process held the lock past the wait (it may be stopped). A plain
    // write is kept, read back from here, and written later; the caller of
    // trySet() was told and decides.
    if (!keepUntilLocked) {
        log().error("Suite %s could not be locked (%s); %s was not written", file_.string(), lockError_, key);
        return Outcome::refused;
    }
    log().error("Suite %s could not be locked (%s); %s is kept and written later", file_.string(), lockError_, key);
    // What the file holds for the key now: a later write goes ahead only while it still does.
    refreshLocked();
    const bool first = kept_.empty();
    Kept kept{value, heldLocked(key), {}};
    if (const auto earlier = kept_.find(key); earlier != kept_.end()) {
        // The earlier change of the key is replaced: its waiters wait on for
        // the same value, and are told it will not be stored for another.
        if (earlier->second.value == value) {
            kept.settled = std::move(earlier->second.settled);
        } else {
            settleLocked(earlier->second, false);
        }
    }
    if (settled) kept.settled.push_back(std::move(settled));
    kept_.insert_or_assign(key, std::move(kept));
    guard.unlock();
    tellSettled();
    if (first && onKept_) onKept_();
    return Outcome::waiting;
}

FileDefaults::Written FileDefaults::writeLocked(Changes changes, std::chrono::milliseconds wait) const {
    std::optional<SuiteLock> lock;
    lockFolder(lock, wait);
    if (!lock->held()) {
        lockError_ = lock->error();
        return Written::notLocked;
    }
    // Under the lock: start from what is on disk now, and never from a file
    // that could not be read. Kept changes of keys that another process has
    // stored since are dropped on the way.
    if (!refreshLocked(true)) {
        Changes all = changes;
        for (const auto& [key, change] : kept_) all.try_emplace(key, change.value);
        log().error("Suite %s could not be read; %s not written", file_.string(), names(all));
        return Written::failed;
    }
    // The changes kept from earlier go along; a newer change of the same key wins.
    for (const auto& [key, change] : kept_) changes.try_emplace(key, change.value);
    auto next = withChanges(values_, changes);
    if (next == values_) {
        settleAllKeptLocked(true);
        return Written::written;
    }
    const auto text = SuiteCodec::encode(next, limits_.codec());
    if (!text) {
        // Each change was storable on its own: only the whole suite's size refuses them.
        log().error("The suite would grow too large with %s; not written", names(changes));
        settleAllKeptLocked(false);
        return Written::failed;
    }
    const auto data = dataFile();
    if (!data || !FileSystem::writeAtomically(*data, *text, 0600)) {
        log().error("Could not write suite file %s: %s", file_.string(), errorText());
        loaded_.reset();
        return Written::failed;
    }
    values_ = std::move(next);
    settleAllKeptLocked(true);
    // What is on disk is what we hold: note its stamp instead of reading it back.
    loaded_ = FileSystem::stampOf(*data);
    return Written::written;
}
