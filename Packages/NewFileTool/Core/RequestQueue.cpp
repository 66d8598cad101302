#include "NewFileTool/Core/RequestQueue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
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

std::string newUUID() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no randomness at all: nothing sensible can be named
        }
        got += static_cast<std::size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11], bytes[12],
                  bytes[13], bytes[14], bytes[15]);
    return text;
}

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

// The whole content of the regular file `name`, if it is one of at most `limit`
// bytes and still the file that `expected` describes. O_NONBLOCK keeps a FIFO or
// device from holding the drain; O_NOFOLLOW refuses links.
std::optional<std::string> readRequestFile(int folderFd, const char* name, const struct stat& expected, std::size_t limit) {
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == expected.st_dev && st.st_ino == expected.st_ino &&
        static_cast<std::size_t>(st.st_size) <= limit) {
        std::string content;
        content.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[16384];
        bool ok = true;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            if (n == 0) break;
            content.append(buffer, static_cast<std::size_t>(n));
            if (content.size() > limit) {
                ok = false;
                break;
            }
        }
        if (ok) out = std::move(content);
    }
    ::close(fd);
    return out;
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
    fs::path partial;
    for (const auto& part : directory_) {
        partial /= part;
        if (partial == partial.root_path()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            ec = std::error_code(errno, std::generic_category());
            return SubmitError{SubmitError::Step::createFolder, ec, "Could not create " + partial.string() + ": " + ec.message()};
        }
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

    const fs::path file = directory_ / (newUUID() + ".json");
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
            if (auto content = readRequestFile(folderFd, name.c_str(), st, maxFileSize)) {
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
            Log(LogCategory::newFile).error("Could not delete request file %{public}s", name);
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
