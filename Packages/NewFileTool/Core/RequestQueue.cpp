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
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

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
void markRead(int folderFd, const char* name, const struct stat& st) {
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
    if (!FileSystem::writeAtomicallyAt(folder.get(), name, bytes, 0600)) {
        ec = std::error_code(errno ? errno : EIO, std::generic_category());
        return SubmitError{SubmitError::Step::write, ec, "Could not write " + (directory_ / name).string() + ": " + ec.message()};
    }
    return std::nullopt;
}

// One reading of the folder: the pending requests, in order.
class RequestQueue::Drain {
public:
    Drain(const fs::path& directory, RemoveEntry remove) : remove_(std::move(remove)) {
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
            if (isRequestFileName(entry->d_name)) handle(entry->d_name, now);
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
        for (auto& [time, request] : kept_) result.push_back(std::move(request));
        return result;
    }

    // The requests dropped because they were left behind.
    std::size_t leftBehind() const { return leftBehind_; }

private:
    // Deletes a file that is no request to carry out. One that cannot be
    // deleted is remembered, so that it is not read again.
    void drop(const char* name, const FileIdentity& id) {
        errno = 0;
        if (remove_(folder_.get(), name) || errno == ENOENT) return;
        Log(LogCategory::newFile).error("Could not delete request file %s", name);
        std::lock_guard lock(undeletableMutex);
        undeletable()[folderKey_].insert(id);
        seen_.insert(id);
    }

    void handle(const char* name, Clock::TimePoint now) {
        const int folderFd = folder_.get();
        struct stat st {};
        if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // gone meanwhile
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

        if (S_ISREG(st.st_mode) && privateToUser(st) && static_cast<std::size_t>(st.st_size) <= maxFileSize) {
            if (auto content = FileSystem::readFileAt(folderFd, name, maxFileSize, &st)) {
                auto decoded = FinderRequest::decode(*content);
                if (auto* request = std::get_if<FinderRequest>(&decoded)) {
                    const bool read = readBefore(st);
                    if (read || FinderRequest::date(now) - request->submittedAt <= FinderRequest::Date(maxAge)) {
                        if (!read) markRead(folderFd, name, st);
                        // Kept in order as they come (equal times in the listing's order),
                        // so that finishing a reading of many requests costs no sort at the end.
                        const auto time = request->submittedAt;
                        kept_.emplace(time, Pending{std::move(*request), name, id.stamp()});
                        return;
                    }
                    ++leftBehind_;
                }
            } else {
                // Replaced between the look and the open: the next drain meets the new file.
                struct stat again {};
                if (::fstatat(folderFd, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_ino != st.st_ino) return;
            }
        }
        // Links, FIFOs, devices, other users' files, oversized, unreadable,
        // invalid and stale files are removed unread or unused.
        drop(name, id);
    }

    RemoveEntry remove_;
    FileSystem::UniqueFd folder_;
    DIR* listing_ = nullptr;
    std::pair<dev_t, ino_t> folderKey_{};
    std::set<FileIdentity> seen_;
    std::multimap<FinderRequest::Date, Pending> kept_;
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

bool RequestQueue::take(const Pending& request, const std::function<void()>& work) const {
    return attempt(request, [&work] {
               if (work) work();
               return true;
           }) == Attempt::carriedOut;
}

RequestQueue::Attempt RequestQueue::attempt(const Pending& request, const std::function<bool()>& work) const {
    const auto folder = openQueueFolder(directory_);
    if (!folder) return Attempt::notTaken;
    const char* name = request.fileName.c_str();
    // The lock is the claim: it lasts while the file is open here, and ends
    // with the process should it die before the file is deleted.
    FileSystem::UniqueFd file(::openat(folder.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || identity(st).stamp() != request.file) return Attempt::notTaken;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return Attempt::notTaken;  // another drain carries it out
    // A drain that carried it out deleted the name before it let go of the lock.
    struct stat named {};
    if (::fstatat(folder.get(), name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino)
        return Attempt::notTaken;
    const FileIdentity id = identity(st);
    const auto key = folderKey(folder.get());
    {
        std::lock_guard lock(undeletableMutex);
        if (auto it = undeletable().find(key); it != undeletable().end() && it->second.count(id)) return Attempt::notTaken;
    }
    // Not carried out yet: the file stays, and closing it ends the claim.
    if (!work()) return Attempt::notYet;
    errno = 0;
    if (!remove_(folder.get(), name) && errno != ENOENT) {
        // Carried out once; later drains of this process leave the file alone.
        Log(LogCategory::newFile).error("Could not delete request file %s", name);
        std::lock_guard lock(undeletableMutex);
        undeletable()[key].insert(id);
    }
    return Attempt::carriedOut;
}

std::vector<FinderRequest> RequestQueue::drain(Clock::TimePoint now) const {
    std::vector<FinderRequest> taken;
    for (auto& request : pending(now)) {
        if (take(request, {})) taken.push_back(std::move(request.request));
    }
    return taken;
}
