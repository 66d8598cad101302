#include "NewFileTool/Core/RequestQueue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"

namespace fs = std::filesystem;

namespace {

bool removeEntry(int folderFd, const char* name) {
    return ::unlinkat(folderFd, name, 0) == 0;
}

// A folder or file that only this user can change. Another user's file, or
// one that others may write, may hold anything.
bool privateToUser(const struct stat& st) {
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The queue folder, opened the same way by both sides: never through a link,
// and only a private folder of this user. Invalid with errno set otherwise.
FileSystem::UniqueFd openQueueFolder(const fs::path& directory) {
    FileSystem::UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd && (::fstat(fd.get(), &st) != 0 || !privateToUser(st))) {
        fd.reset();
        errno = EPERM;
    }
    return fd;
}

// What identifies one file across drains: the same inode with the same
// modification time and size is the same, unchanged request file.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    time_t modifiedSeconds;
    long modifiedNanoseconds;
    off_t size;
    auto key() const { return std::tie(device, inode, modifiedSeconds, modifiedNanoseconds, size); }
    bool operator<(const FileIdentity& o) const { return key() < o.key(); }
    std::array<std::int64_t, 5> stamp() const {
        return {static_cast<std::int64_t>(device), static_cast<std::int64_t>(inode), modifiedSeconds, modifiedNanoseconds, size};
    }
};
FileIdentity identity(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size};
}

// Request files that could not be deleted, per queue folder (by the folder's
// device and inode). They were carried out once; a later drain must not carry
// them out again. The memory is the process's: queue values are made afresh for
// each drain, and the files stay where they are as long as they cannot be deleted.
std::mutex undeletableMutex;
std::map<std::pair<dev_t, ino_t>, std::set<FileIdentity>>& undeletable() {
    static std::map<std::pair<dev_t, ino_t>, std::set<FileIdentity>> files;
    return files;
}

// Whether a drain has read the request file: its owner may no longer write it.
bool readBefore(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

// Marks the request file `name`, as `st` shows it, read (see the class comment).
// A file replaced meanwhile is left as it is: the next drain reads it afresh.
void markFileRead(int folderFd, const char* name, const struct stat& st) {
    const FileSystem::UniqueFd file(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat now {};
    if (!file || ::fstat(file.get(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) return;
    if (::fchmod(file.get(), (now.st_mode & 07777) & ~S_IWUSR) != 0)
        Log(LogCategory::newFile).error("Could not mark request file %s as read", name);
}

// The key of an open queue folder in the memory of stuck files.
std::pair<dev_t, ino_t> folderKey(int folderFd) {
    struct stat st {};
    ::fstat(folderFd, &st);
    return {st.st_dev, st.st_ino};
}

// Writes `bytes` under `name` in the open folder, whole or not at all (flushed
// to the disk when `flush` is set). The file gets mode 0600 itself, whatever
// the umask: the owner's write bit is what tells an unread request from a read one.
bool writeWhole(int folderFd, const std::string& name, const std::string& bytes, bool flush) {
    return FileSystem::writeAtomicallyAt(folderFd, name, bytes, S_IRUSR | S_IWUSR, {.flush = flush});
}

constexpr std::string_view requestSuffix = ".json";
constexpr std::string_view journalSuffix = ".journal";
// A journal may note a paste's whole list of items, which came in a request;
// a larger file is no journal of ours.
constexpr std::size_t maxJournalSize = RequestQueue::maxFileSize;

// The journal's name for the request file `requestFileName` ("<UUID>.journal").
std::string journalName(const std::string& requestFileName) {
    return requestFileName.substr(0, requestFileName.size() - requestSuffix.size()) + std::string(journalSuffix);
}

// The request file a journal, or the temporary file of one being written,
// belongs to; none for any other name.
std::optional<std::string> requestOfJournal(std::string_view name) {
    if (!name.empty() && name.front() == '.') {
        // A journal being written, or left half-written: ".<UUID>.journal.tmp-<random>".
        const auto temporary = name.find(".tmp-");
        if (temporary == std::string_view::npos) return std::nullopt;
        name = name.substr(1, temporary - 1);
    }
    if (name.size() <= journalSuffix.size() || !name.ends_with(journalSuffix)) return std::nullopt;
    std::string request(name.substr(0, name.size() - journalSuffix.size()));
    request += requestSuffix;
    if (!RequestQueue::isRequestFileName(request)) return std::nullopt;
    return request;
}

// The journal of one claimed request, in the queue folder beside its request file.
class FolderJournal final : public RequestJournal {
public:
    FolderJournal(int folderFd, const std::string& requestFileName, RequestQueue::RemoveEntry remove)
        : folderFd_(folderFd),
          id_(requestFileName.substr(0, requestFileName.size() - requestSuffix.size())),
          name_(journalName(requestFileName)),
          remove_(std::move(remove)) {
        struct stat st {};
        present_ = ::fstatat(folderFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

    const std::string& requestID() const override { return id_; }

    std::optional<std::string> entry() const override {
        if (!present_) return std::nullopt;
        struct stat st {};
        if (::fstatat(folderFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || !privateToUser(st))
            return std::nullopt;
        return FileSystem::readFileAt(folderFd_, name_.c_str(), maxJournalSize, &st);
    }

    bool note(const std::string& entry) override {
        if (entry.size() > maxJournalSize) {
            errno = EFBIG;
            return false;
        }
        // Present from the start of the write on, as far as forget() knows: a
        // failed rename may still have left the old note.
        present_ = true;
        return writeWhole(folderFd_, name_, entry, false);
    }

    void forget() override {
        if (std::exchange(present_, false)) remove_(folderFd_, name_.c_str());
    }

private:
    int folderFd_;
    std::string id_;
    std::string name_;
    RequestQueue::RemoveEntry remove_;
    bool present_ = false;
};

// A claimed request file: its folder and the open, locked file, and its journal.
class FolderClaim final : public RequestQueue::Claim {
public:
    FolderClaim(FileSystem::UniqueFd folder, FileSystem::UniqueFd file, std::string fileName, const FileIdentity& id,
                const RequestQueue::RemoveEntry& remove)
        : folder_(std::move(folder)),
          file_(std::move(file)),
          fileName_(std::move(fileName)),
          id_(id),
          remove_(remove),
          journal_(folder_.get(), fileName_, remove) {}

    RequestJournal& journal() override { return journal_; }

    void done() override {
        if (std::exchange(done_, true)) return;
        errno = 0;
        if (!remove_(folder_.get(), fileName_.c_str()) && errno != ENOENT) {
            // Carried out once; later drains of this process leave the file alone,
            // and its journal tells those of the next what was done.
            Log(LogCategory::newFile).error("Could not delete request file %s", fileName_);
            std::lock_guard lock(undeletableMutex);
            undeletable()[folderKey(folder_.get())].insert(id_);
            return;
        }
        // The journal goes after the request: a request never lacks the note its work made.
        journal_.forget();
    }

private:
    FileSystem::UniqueFd folder_;
    // Open and locked while the claim lasts; closing it ends the claim.
    FileSystem::UniqueFd file_;
    std::string fileName_;
    FileIdentity id_;
    RequestQueue::RemoveEntry remove_;
    FolderJournal journal_;
    bool done_ = false;
};

}  // namespace

RequestQueue::RequestQueue(fs::path directory) : RequestQueue(std::move(directory), removeEntry) {}

RequestQueue::RequestQueue(fs::path directory, RemoveEntry remove)
    : directory_(std::move(directory)), remove_(std::move(remove)) {}

bool RequestQueue::isRequestFileName(std::string_view name) {
    if (name.size() != 41 || name.substr(36) != ".json") return false;
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = name[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::optional<RequestQueue::SubmitError> RequestQueue::submit(const FinderRequest& request) const {
    // Create the folder and any missing parents; one that exists already is fine.
    std::error_code ec;
    if (fs::path failed; !FileSystem::makeFolders(directory_, 0700, &failed)) {
        ec = std::error_code(errno, std::generic_category());
        return SubmitError{SubmitError::Step::createFolder, ec, "Could not create " + failed.string() + ": " + ec.message()};
    }
    // Open it as the drain does, so that no request goes where no drain reads.
    const auto folder = openQueueFolder(directory_);
    if (!folder) {
        ec = std::error_code(errno, std::generic_category());
        return SubmitError{SubmitError::Step::createFolder, ec,
                           directory_.string() + " is not a private folder of this user: " + ec.message()};
    }

    auto encoded = FinderRequest::encode(request);
    if (const auto* e = std::get_if<FinderRequestCodingError>(&encoded))
        return SubmitError{SubmitError::Step::encode, {}, "Could not encode the request: " + e->description, e->item};
    const std::string& bytes = std::get<std::string>(encoded);
    // The reader drops larger files unread: refuse now rather than queue in vain.
    if (bytes.size() > maxFileSize)
        return SubmitError{SubmitError::Step::encode, {}, "The request is larger than a request file may be"};

    const std::string name = FileSystem::randomUUID() + ".json";
    errno = 0;
    if (!writeWhole(folder.get(), name, bytes, true)) {
        ec = std::error_code(errno ? errno : EIO, std::generic_category());
        return SubmitError{SubmitError::Step::write, ec, "Could not write " + (directory_ / name).string() + ": " + ec.message()};
    }
    return std::nullopt;
}

// One reading of the folder: the pending requests, in order.
class RequestQueue::Drain {
public:
    // With `markOnly`, the reading only marks fresh requests read and keeps none.
    Drain(const fs::path& directory, RemoveEntry remove, bool markOnly = false)
        : remove_(std::move(remove)), markOnly_(markOnly) {
        folder_ = openQueueFolder(directory);
        if (!folder_) return;
        folderKey_ = folderKey(folder_.get());
        if (FileSystem::UniqueFd listFd(::dup(folder_.get())); listFd) {
            listing_ = ::fdopendir(listFd.get());
            if (listing_) listFd.release();
        }
    }
    ~Drain() {
        if (listing_) ::closedir(listing_);
    }
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;

    // Handles every entry of the listing at the time `now`; false when `stop` cut it short.
    bool run(Clock::TimePoint now, const std::atomic<bool>* stop) {
        if (!listing_) return true;
        while (const dirent* entry = ::readdir(listing_)) {
            if (stop && stop->load(std::memory_order_relaxed)) return false;
            if (isRequestFileName(entry->d_name))
                handle(entry->d_name, now);
            else if (const auto request = requestOfJournal(entry->d_name))
                dropIfOrphaned(entry->d_name, *request);
        }
        ::closedir(listing_);
        listing_ = nullptr;
        return true;
    }

    // Every pending request, earliest first; forgets stuck files that are gone.
    std::vector<Pending> finish() {
        if (folder_) {
            // Forget files that are gone, so the memory never outgrows the folder.
            std::lock_guard lock(undeletableMutex);
            auto it = undeletable().find(folderKey_);
            if (it != undeletable().end()) {
                std::erase_if(it->second, [this](const FileIdentity& id) { return !seen_.count(id); });
                if (it->second.empty()) undeletable().erase(it);
            }
        }
        std::vector<Pending> result;
        result.reserve(kept_.size());
        for (auto& [time, request] : kept_) {
            if (const auto it = halfWritten_.find(request.fileName); it != halfWritten_.end())
                request.halfWrittenJournals = std::move(it->second);
            result.push_back(std::move(request));
        }
        return result;
    }

    // The requests dropped because they were left behind.
    std::size_t leftBehind() const { return leftBehind_; }

private:
    // Deletes a file that is no request to carry out, logging why unless
    // `reason` is empty. One that cannot be deleted is remembered, so that it
    // is not read again.
    void drop(const char* name, const FileIdentity& id, const std::string& reason) {
        if (!reason.empty()) Log(LogCategory::newFile).error("Request file %s %s; deleted", name, reason);
        errno = 0;
        if (remove_(folder_.get(), name) || errno == ENOENT) return;
        Log(LogCategory::newFile).error("Could not delete request file %s", name);
        std::lock_guard lock(undeletableMutex);
        undeletable()[folderKey_].insert(id);
        seen_.insert(id);
    }

    // A journal (or one left half-written) goes once its request has left the
    // queue: its process died between deleting the one and the other. One
    // half-written while its request is still queued may be a write under way:
    // it goes to the request, whose claim removes it.
    void dropIfOrphaned(const char* name, const std::string& request) {
        struct stat st {};
        if (::fstatat(folder_.get(), request.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) remove_(folder_.get(), name);
        } else if (name[0] == '.') {
            halfWritten_[request].emplace_back(name);
        }
    }

    void handle(const char* name, Clock::TimePoint now) {
        const int folderFd = folder_.get();
        struct stat st {};
        if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // gone meanwhile
        // Marked already: the reading that keeps it reads it.
        if (markOnly_ && readBefore(st)) return;
        const FileIdentity id = identity(st);
        {
            std::lock_guard lock(undeletableMutex);
            auto& stuck = undeletable()[folderKey_];
            if (stuck.count(id)) {
                // Carried out or dropped before; only try the deletion again.
                errno = 0;
                if (remove_(folderFd, name) || errno == ENOENT)
                    stuck.erase(id);
                else
                    seen_.insert(id);
                return;
            }
        }
        // A folder under a request's name cannot be a request, and deleting it
        // would take its contents: leave it alone.
        if (S_ISDIR(st.st_mode)) return;

        // Links, FIFOs, devices, other users' files, oversized, unreadable,
        // invalid and stale files are removed unread or unused.
        if (S_ISLNK(st.st_mode)) return drop(name, id, "is a link");
        if (!S_ISREG(st.st_mode)) return drop(name, id, "is not a regular file");
        if (!privateToUser(st)) return drop(name, id, "may be changed by other users");
        if (static_cast<std::size_t>(st.st_size) > maxFileSize)
            return drop(name, id, "is larger than " + std::to_string(maxFileSize) + " bytes");
        auto content = FileSystem::readFileAt(folderFd, name, maxFileSize, &st);
        if (!content) {
            const int error = errno;
            // Replaced between the look and the open: the next drain meets the new file.
            struct stat again {};
            if (::fstatat(folderFd, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_ino != st.st_ino) return;
            return drop(name, id, std::string("could not be read (") + std::strerror(error) + ")");
        }
        auto decoded = FinderRequest::decode(*content);
        if (const auto* error = std::get_if<FinderRequestCodingError>(&decoded))
            return drop(name, id, "could not be decoded (" + error->description + ")");
        auto& request = std::get<FinderRequest>(decoded);
        const bool read = readBefore(st);
        const bool stale = !read && FinderRequest::date(now) - request.submittedAt > FinderRequest::Date(maxAge);
        // Left behind: left for the reading that drops and counts it.
        if (markOnly_) {
            if (!stale) markFileRead(folderFd, name, st);
            return;
        }
        if (stale) {
            // Counted and logged once for the whole reading.
            ++leftBehind_;
            return drop(name, id, {});
        }
        if (!read) markFileRead(folderFd, name, st);
        // Kept in order as they come (equal times in the listing's order),
        // so that finishing a reading of many requests costs no sort at the end.
        const auto time = request.submittedAt;
        kept_.emplace(time, Pending{std::move(request), name, id.stamp()});
    }

    RemoveEntry remove_;
    bool markOnly_ = false;
    FileSystem::UniqueFd folder_;
    DIR* listing_ = nullptr;
    std::pair<dev_t, ino_t> folderKey_{};
    std::set<FileIdentity> seen_;
    std::multimap<FinderRequest::Date, Pending> kept_;
    std::map<std::string, std::vector<std::string>> halfWritten_;  // by request file name
    std::size_t leftBehind_ = 0;
};

std::vector<RequestQueue::Pending> RequestQueue::pending(Clock::TimePoint now, const std::atomic<bool>* stop,
                                                         std::size_t* leftBehind) const {
    Drain reading(directory_, remove_);
    const bool finished = reading.run(now, stop);
    // Those dropped are gone whether or not the reading was cut short.
    if (const auto dropped = reading.leftBehind(); dropped > 0) {
        Log(LogCategory::newFile)
            .info("Dropped %ld requests from Files that were more than %ld s old when first read", static_cast<long>(dropped),
                  static_cast<long>(maxAge.count()));
        if (leftBehind) *leftBehind += dropped;
    }
    if (!finished) return {};
    return reading.finish();
}

void RequestQueue::markRead(Clock::TimePoint now, const std::atomic<bool>* stop) const {
    Drain(directory_, remove_, true).run(now, stop);
}

bool RequestQueue::take(const Pending& request, const std::function<void()>& work) const {
    return attempt(request, [&work](RequestJournal&) {
               if (work) work();
               return true;
           }) == Attempt::carriedOut;
}

bool RequestQueue::take(const Pending& request, const std::function<void(RequestJournal&)>& work) const {
    return attempt(request, [&work](RequestJournal& journal) {
               if (work) work(journal);
               return true;
           }) == Attempt::carriedOut;
}

RequestQueue::Attempt RequestQueue::attempt(const Pending& request, const std::function<bool()>& work) const {
    return attempt(request, [&work](RequestJournal&) { return work(); });
}

std::unique_ptr<RequestQueue::Claim> RequestQueue::claim(const Pending& request) const {
    auto folder = openQueueFolder(directory_);
    if (!folder) return nullptr;
    const char* name = request.fileName.c_str();
    // The lock is the claim: it lasts while the file is open, and ends with
    // the process should it die before the file is deleted.
    FileSystem::UniqueFd file(::openat(folder.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || identity(st).stamp() != request.file) return nullptr;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return nullptr;  // another drain carries it out
    // A drain that carried it out deleted the name before it let go of the lock.
    struct stat named {};
    if (::fstatat(folder.get(), name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino)
        return nullptr;
    const FileIdentity id = identity(st);
    {
        std::lock_guard lock(undeletableMutex);
        const auto key = folderKey(folder.get());
        if (auto it = undeletable().find(key); it != undeletable().end() && it->second.count(id)) return nullptr;
    }
    // Ours now: no journal of it is being written, so what was half-written was left.
    for (const auto& halfWritten : request.halfWrittenJournals) remove_(folder.get(), halfWritten.c_str());
    return std::make_unique<FolderClaim>(std::move(folder), std::move(file), request.fileName, id, remove_);
}

RequestQueue::Attempt RequestQueue::attempt(const Pending& request, const std::function<bool(RequestJournal&)>& work) const {
    const auto claimed = claim(request);
    if (!claimed) return Attempt::notTaken;
    // Not carried out yet: the file stays with its journal, and the claim ends.
    if (!work(claimed->journal())) return Attempt::notYet;
    claimed->done();
    return Attempt::carriedOut;
}

std::vector<FinderRequest> RequestQueue::drain(Clock::TimePoint now) const {
    std::vector<FinderRequest> taken;
    for (auto& request : pending(now)) {
        if (take(request, [] {})) taken.push_back(std::move(request.request));
    }
    return taken;
}
