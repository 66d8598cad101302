#include "NewFileTool/Core/RequestQueue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"

namespace fs = std::filesystem;

namespace {

bool removeEntry(int folderFd, const char* name) {
    return ::unlinkat(folderFd, name, 0) == 0 || errno == ENOENT;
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
    struct stat st {};
    if (::stat(directory_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        ec = std::error_code(errno ? errno : ENOTDIR, std::generic_category());
        return SubmitError{SubmitError::Step::createFolder, ec, directory_.string() + " is not a folder"};
    }

    auto encoded = FinderRequest::encode(request);
    if (const auto* e = std::get_if<FinderRequestCodingError>(&encoded))
        return SubmitError{SubmitError::Step::encode, {}, "Could not encode the request: " + e->description};
    const std::string& bytes = std::get<std::string>(encoded);
    // The reader drops larger files unread: refuse now rather than queue in vain.
    if (bytes.size() > maxFileSize)
        return SubmitError{SubmitError::Step::encode, {}, "The request is larger than a request file may be"};

    const fs::path file = directory_ / (FileSystem::randomUUID() + ".json");
    errno = 0;
    if (!FileSystem::writeAtomically(file, bytes, 0600)) {
        ec = std::error_code(errno ? errno : EIO, std::generic_category());
        return SubmitError{SubmitError::Step::write, ec, "Could not write " + file.string() + ": " + ec.message()};
    }
    return std::nullopt;
}

std::vector<FinderRequest> RequestQueue::drain(Clock::TimePoint now) const {
    std::vector<FinderRequest> result;
    const int folderFd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) return result;

    std::vector<std::string> names;
    if (const int listFd = ::dup(folderFd); listFd >= 0) {
        if (DIR* dir = ::fdopendir(listFd)) {
            while (const dirent* entry = ::readdir(dir)) {
                if (isRequestFileName(entry->d_name)) names.emplace_back(entry->d_name);
            }
            ::closedir(dir);
        } else {
            ::close(listFd);
        }
    }

    struct stat folderStat {};
    ::fstat(folderFd, &folderStat);
    const auto folderKey = std::make_pair(folderStat.st_dev, folderStat.st_ino);
    std::set<FileIdentity> seen;
    const FinderRequest::Date nowDate = FinderRequest::date(now);
    const FinderRequest::Date maxAgeDate = maxAge;

    for (const auto& name : names) {
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        const FileIdentity id = identity(st);
        {
            std::lock_guard lock(undeletableMutex);
            auto& stuck = undeletable()[folderKey];
            if (stuck.count(id)) {
                // Carried out by an earlier drain; only try the deletion again.
                if (remove_(folderFd, name.c_str()))
                    stuck.erase(id);
                else
                    seen.insert(id);
                continue;
            }
        }
        // A folder under a request's name cannot be a request, and deleting it
        // would take its contents: leave it alone.
        if (S_ISDIR(st.st_mode)) continue;

        std::optional<FinderRequest> kept;
        if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= maxFileSize) {
            if (auto content = FileSystem::readFileAt(folderFd, name.c_str(), maxFileSize, &st)) {
                auto decoded = FinderRequest::decode(*content);
                if (auto* request = std::get_if<FinderRequest>(&decoded)) {
                    if (nowDate - request->submittedAt <= maxAgeDate) kept = std::move(*request);
                }
            } else {
                // Replaced between the look and the open: the next drain meets the new file.
                struct stat again {};
                if (::fstatat(folderFd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_ino != st.st_ino) continue;
            }
        }
        // Links, FIFOs, devices, oversized and unreadable files are removed unread.
        if (!remove_(folderFd, name.c_str())) {
            Log("NewFile").error("Could not delete request file %{public}s", name);
            std::lock_guard lock(undeletableMutex);
            undeletable()[folderKey].insert(id);
            seen.insert(id);
        }
        if (kept) result.push_back(std::move(*kept));
    }

    {
        // Forget files that are gone, so the memory never outgrows the folder.
        std::lock_guard lock(undeletableMutex);
        auto it = undeletable().find(folderKey);
        if (it != undeletable().end()) {
            std::erase_if(it->second, [&seen](const FileIdentity& id) { return !seen.count(id); });
            if (it->second.empty()) undeletable().erase(it);
        }
    }
    ::close(folderFd);

    std::stable_sort(result.begin(), result.end(),
                     [](const FinderRequest& a, const FinderRequest& b) { return a.submittedAt < b.submittedAt; });
    return result;
}
