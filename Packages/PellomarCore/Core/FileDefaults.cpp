#include "PellomarCore/Core/FileDefaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <set>

#include "PellomarCore/Core/Base64.h"
#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const Log& log() {
    static const Log l(LogCategory::tools);
    return l;
}

// Each value is an object with one key naming its type, so every type survives
// a round trip through the file. None for a value that would not read back: a
// number that is not finite, or nesting deeper than `maxDepth`.
std::optional<json> encodeValue(const DefaultsValue& v, int depth, int maxDepth) {
    if (depth > maxDepth) return std::nullopt;
    switch (v.type()) {
        case DefaultsValue::Type::boolean:
            return json{{"bool", *v.asBoolean()}};
        case DefaultsValue::Type::integer:
            return json{{"int", *v.asInteger()}};
        case DefaultsValue::Type::real:
            if (!std::isfinite(*v.asReal())) return std::nullopt;
            return json{{"double", *v.asReal()}};
        case DefaultsValue::Type::text:
            return json{{"string", *v.asText()}};
        case DefaultsValue::Type::data:
            return json{{"data", Base64::encode(*v.asData())}};
        case DefaultsValue::Type::date:
            if (!std::isfinite(v.asDate()->secondsSinceReferenceDate)) return std::nullopt;
            return json{{"date", v.asDate()->secondsSinceReferenceDate}};
        case DefaultsValue::Type::list: {
            json arr = json::array();
            for (const auto& e : *v.asList()) {
                auto encoded = encodeValue(e, depth + 1, maxDepth);
                if (!encoded) return std::nullopt;
                arr.push_back(std::move(*encoded));
            }
            return json{{"array", std::move(arr)}};
        }
        case DefaultsValue::Type::dictionary: {
            json obj = json::object();
            for (const auto& [k, e] : *v.asDictionary()) {
                auto encoded = encodeValue(e, depth + 1, maxDepth);
                if (!encoded) return std::nullopt;
                obj[k] = std::move(*encoded);
            }
            return json{{"dict", std::move(obj)}};
        }
    }
    return std::nullopt;
}

std::optional<DefaultsValue> decodeValue(const json& j, int depth, int maxDepth) {
    if (depth > maxDepth || !j.is_object() || j.size() != 1) return std::nullopt;
    const auto first = j.begin();
    const std::string tag = first.key();
    const json& v = first.value();
    if (tag == "bool" && v.is_boolean()) return DefaultsValue(v.get<bool>());
    if (tag == "int" && v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return DefaultsValue(v.get<std::int64_t>());
    }
    if (tag == "double" && v.is_number()) return DefaultsValue(v.get<double>());
    if (tag == "string" && v.is_string()) return DefaultsValue(v.get<std::string>());
    if (tag == "data" && v.is_string()) {
        auto bytes = Base64::decode(v.get<std::string>());
        if (!bytes) return std::nullopt;
        return DefaultsValue(std::move(*bytes));
    }
    if (tag == "date" && v.is_number()) return DefaultsValue(DefaultsDate{v.get<double>()});
    if (tag == "array" && v.is_array()) {
        DefaultsValue::List list;
        for (const auto& e : v) {
            auto d = decodeValue(e, depth + 1, maxDepth);
            if (!d) return std::nullopt;
            list.push_back(std::move(*d));
        }
        return DefaultsValue(std::move(list));
    }
    if (tag == "dict" && v.is_object()) {
        DefaultsValue::Dictionary dict;
        for (const auto& [k, e] : v.items()) {
            auto d = decodeValue(e, depth + 1, maxDepth);
            if (!d) return std::nullopt;
            dict.insert_or_assign(k, std::move(*d));
        }
        return DefaultsValue(std::move(dict));
    }
    return std::nullopt;
}

// The turnstile's file in a suite's folder (see SuiteLock).
constexpr const char* turnstileName = ".write-queue.lock";

// Takes the flock on `fd`, trying again every millisecond until `deadline`.
bool takeFlock(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return false;
        const timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

std::string errorText() {
    return std::strerror(errno);
}

}  // namespace

SuiteLock::SuiteLock(const fs::path& folder, std::chrono::milliseconds wait)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const FileSystem::UniqueFd turnstile(
        ::openat(fd_, turnstileName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st {};
    if (turnstile && ::fstat(turnstile.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Not had by the deadline (its holder stopped while waiting): the
        // folder's lock still gets one try below.
        (void)takeFlock(turnstile.get(), deadline);
    }
    held_ = takeFlock(fd_, deadline);
    if (!held_) error_ = errno;
}

SuiteLock::~SuiteLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string SuiteLock::error() const {
    return std::strerror(error_);
}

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

std::optional<std::string> FileDefaults::encode(const std::map<std::string, DefaultsValue>& values, const Limits& limits) {
    json obj = json::object();
    for (const auto& [k, v] : values) {
        auto encoded = encodeValue(v, 1, limits.maxDepth);
        if (!encoded) return std::nullopt;
        obj[k] = std::move(*encoded);
    }
    std::string text;
    try {
        text = json{{"format", 1}, {"values", std::move(obj)}}.dump(1) + "\n";
    } catch (const json::exception&) {
        return std::nullopt;  // a key or text that is not UTF-8
    }
    if (text.size() > limits.maxBytes) return std::nullopt;
    return text;
}

std::optional<std::map<std::string, DefaultsValue>> FileDefaults::decode(const std::string& text, const Limits& limits) {
    if (text.size() > limits.maxBytes) return std::nullopt;
    // Each stored level is two JSON levels (the type's object and its content),
    // below the document and its "values". Deeper input is refused while it is
    // parsed, before anything recurses over it.
    const int maxJsonDepth = 2 * limits.maxDepth + 2;
    bool tooDeep = false;
    json doc = json::parse(
        text,
        [&](int depth, json::parse_event_t, json&) {
            if (depth > maxJsonDepth) tooDeep = true;
            return !tooDeep;
        },
        false);
    if (tooDeep || doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto it = doc.find("values");
    if (it == doc.end() || !it->is_object()) return std::nullopt;
    std::map<std::string, DefaultsValue> out;
    for (const auto& [k, v] : it->items()) {
        auto d = decodeValue(v, 1, limits.maxDepth);
        if (!d) return std::nullopt;
        out.insert_or_assign(k, std::move(*d));
    }
    return out;
}

FileDefaults::Stamp FileDefaults::stampOf(const struct stat& st) {
    return Stamp{st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                 static_cast<long long>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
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
    struct stat st {};
    if (::stat(data->c_str(), &st) != 0) {
        if (errno == ENOENT) {
            values_.clear();
            loaded_ = Stamp{};
            dropOverwrittenLocked();
            return true;
        }
        log().error("Suite file %s cannot be looked at: %s", data->string(), errorText());
        loaded_.reset();
        return false;
    }
    const Stamp now = stampOf(st);
    if (loaded_ && *loaded_ == now) return true;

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
    if (auto decoded = text ? decode(*text, limits_) : std::nullopt) {
        values_ = std::move(*decoded);
        loaded_ = now;
        dropOverwrittenLocked();
        return true;
    }
    // Read in full (or larger than any suite) and not a suite: keep the file
    // for the user under a new name and start empty.
    std::optional<SuiteLock> lock;
    if (!haveFileLock) {
        lock.emplace(file_.parent_path(), limits_.lockWait);
        if (!lock->held()) {
            loaded_.reset();
            return false;
        }
    }
    struct stat again {};
    if (::stat(data->c_str(), &again) == 0 && stampOf(again) == now) {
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
        it = kept_.erase(it);
    }
}

void FileDefaults::retryKeptLocked() const {
    // A read does not wait for the lock: it tries once, and a later access or writeKept() tries again.
    if (!kept_.empty()) (void)writeLocked({}, std::chrono::milliseconds(0));
}

bool FileDefaults::writeKept(std::chrono::milliseconds wait) {
    std::lock_guard guard(mutex_);
    if (!kept_.empty()) (void)writeLocked({}, wait);
    return kept_.empty();
}

std::vector<std::string> FileDefaults::keptKeys() const {
    std::lock_guard guard(mutex_);
    std::vector<std::string> keys;
    for (const auto& [key, change] : kept_) keys.push_back(key);
    return keys;
}

std::optional<DefaultsValue> FileDefaults::object(const std::string& key) const {
    std::lock_guard guard(mutex_);
    retryKeptLocked();
    refreshLocked();
    if (const auto change = kept_.find(key); change != kept_.end()) return change->second.value;
    return heldLocked(key);
}

std::map<std::string, DefaultsValue> FileDefaults::snapshot() const {
    std::lock_guard guard(mutex_);
    retryKeptLocked();
    refreshLocked();
    auto values = values_;
    for (const auto& [key, change] : kept_) {
        if (change.value) {
            values.insert_or_assign(key, *change.value);
        } else {
            values.erase(key);
        }
    }
    return values;
}

void FileDefaults::set(const std::string& key, DefaultsValue value) {
    change(key, std::move(value), true);
}
void FileDefaults::remove(const std::string& key) {
    change(key, std::nullopt, true);
}
bool FileDefaults::trySet(const std::string& key, DefaultsValue value) {
    return change(key, std::move(value), false);
}
bool FileDefaults::tryRemove(const std::string& key) {
    return change(key, std::nullopt, false);
}

bool FileDefaults::change(const std::string& key, const std::optional<DefaultsValue>& value, bool keepUntilLocked) {
    std::unique_lock guard(mutex_);
    if (value && !encode({{key, *value}}, limits_)) {
        log().error("The value of %s cannot be stored (not finite, not UTF-8, nested too deep, or too large); not written", key);
        return false;
    }
    // Storing what the file already holds writes nothing (no lock, no sync):
    // tools store back values they read, often at start-up.
    if (kept_.empty() && refreshLocked() && heldLocked(key) == value) return true;
    const Written written = writeLocked({{key, value}}, keepUntilLocked ? limits_.keepWait : limits_.lockWait);
    if (written != Written::notLocked) return written == Written::written;
    // Another process held the lock past the wait (it may be stopped). A plain
    // write is kept, read back from here, and written later; the caller of
    // trySet() was told and decides.
    if (!keepUntilLocked) {
        log().error("Suite %s could not be locked (%s); %s was not written", file_.string(), lockError_, key);
        return false;
    }
    log().error("Suite %s could not be locked (%s); %s is kept and written later", file_.string(), lockError_, key);
    // What the file holds for the key now: a later write goes ahead only while it still does.
    refreshLocked();
    const bool first = kept_.empty();
    kept_.insert_or_assign(key, Kept{value, heldLocked(key)});
    guard.unlock();
    if (first && onKept_) onKept_();
    return false;
}

FileDefaults::Written FileDefaults::writeLocked(Changes changes, std::chrono::milliseconds wait) const {
    SuiteLock lock(file_.parent_path(), wait);
    if (!lock.held()) {
        lockError_ = lock.error();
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
        kept_.clear();
        return Written::written;
    }
    const auto text = encode(next, limits_);
    if (!text) {
        // Each change was storable on its own: only the whole suite's size refuses them.
        log().error("The suite would grow too large with %s; not written", names(changes));
        kept_.clear();
        return Written::failed;
    }
    const auto data = dataFile();
    if (!data || !FileSystem::writeAtomically(*data, *text, 0600)) {
        log().error("Could not write suite file %s: %s", file_.string(), errorText());
        loaded_.reset();
        return Written::failed;
    }
    values_ = std::move(next);
    kept_.clear();
    // What is on disk is what we hold: note its stamp instead of reading it back.
    struct stat st {};
    if (::stat(data->c_str(), &st) == 0) {
        loaded_ = stampOf(st);
    } else {
        loaded_.reset();
    }
    return Written::written;
}

KeptChangesWriter::KeptChangesWriter(Scheduler& scheduler, std::vector<FileDefaults*> stores)
    : scheduler_(scheduler), stores_(std::move(stores)) {
    for (FileDefaults* store : stores_) {
        store->onKept([&scheduler, self = std::weak_ptr<KeptChangesWriter*>(self_)] {
            scheduler.post([self] {
                if (const auto writer = self.lock()) (*writer)->start();
            });
        });
        if (!store->keptKeys().empty()) start();
    }
}

KeptChangesWriter::~KeptChangesWriter() {
    for (FileDefaults* store : stores_) store->onKept({});
}

void KeptChangesWriter::start() {
    if (!timer_.isActive()) timer_ = scheduler_.every(interval, [this] { tick(); });
}

void KeptChangesWriter::tick() {
    bool allWritten = true;
    for (FileDefaults* store : stores_) allWritten = store->writeKept(store->limits().keepWait) && allWritten;
    if (!allWritten) return;
    timer_.reset();
    if (onWritten_) onWritten_();
}

std::vector<std::string> KeptChangesWriter::finish(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::vector<std::string> kept;
    for (FileDefaults* store : stores_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (store->writeKept(std::max(left, std::chrono::milliseconds(0)))) continue;
        for (auto& key : store->keptKeys()) kept.push_back(std::move(key));
    }
    if (kept.empty()) timer_.reset();
    return kept;
}

std::string KeptChangesWriter::noticeTitle() {
    return CoreTexts::localized("Some settings are not saved yet");
}

std::string KeptChangesWriter::noticeText(const fs::path& folder) {
    std::string text = CoreTexts::localized(
        "Another program keeps the settings folder %1 locked. Pellomar Kit saves your latest changes as soon as the folder "
        "is free, and then quits. If you quit now, those changes are lost.");
    if (const auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, folder.string());
    return text;
}

std::string KeptChangesWriter::quitWithoutSaving() {
    return CoreTexts::localized("Quit Without Saving");
}
