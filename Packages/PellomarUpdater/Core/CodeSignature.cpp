/*
 * Verifies a bundle against a signed list of its contents. verify opens the bundle folder without
 * following links, reads the signature file, has verifiedEnvelope check it with the team key, and
 * parses the payload as JSON that must name the given identifier and team. listedItems turns the
 * items array into a map by relative path, rejecting malformed or unsafe entries; matches then
 * walks the folder tree recursively and erases each entry it finds equal on disk. The map is
 * shared state: verify succeeds only if the walk finds no difference and leaves it empty.
 */
#include "PellomarUpdater/Core/CodeSignature.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "PellomarCore/Core/FileSystem.h"
#include "PellomarUpdater/Core/FileDigest.h"
#include "PellomarUpdater/Core/Updater.h"

namespace {
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

using json = nlohmann::json;

struct Item {
    std::string type;
    long long mode = -1;
    long long size = -1;
    std::string sha256;
    std::string target;
};

// Whether the relative link `target`, found in the folder `folder` of the bundle, stays inside the bundle.
bool staysInside(const std::filesystem::path& folder, const std::string& target) {
    // Depth counts the folders below the bundle top along folder/target: for folder "a/b" and
    // target "../c" it goes 1, 2, 1, 2 and passes; for folder "a" and target "../.." it goes 1, 0,
    // -1 and fails. Ending at depth 0, the top itself, also fails.
    if (target.empty() || target.front() == '/') return false;
    int depth = 0;
    for (const auto& part : folder / target) {
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (part != "." && !part.empty()) {
            ++depth;
        }
    }
    return depth > 0;
}

bool safeMode(long long mode) {
    return mode >= 0 && mode <= 0777 + 01000;  // permissions and the sticky bit, never setuid or setgid
}

// The listed items by relative path, or none when the list is malformed or unsafe in itself.
std::optional<std::map<std::string, Item>> listedItems(const json& items) {
    if (!items.is_array()) return std::nullopt;
    std::map<std::string, Item> listed;
    for (const auto& entry : items) {
        if (!entry.is_object()) return std::nullopt;
        Item item;
        // A missing or non-string path or type becomes empty, which the checks below reject.
        const auto path = entry.value("path", json()).is_string() ? entry["path"].get<std::string>() : std::string();
        item.type = entry.value("type", json()).is_string() ? entry["type"].get<std::string>() : std::string();
        // The signature file itself may not be listed, since matches skips it at the top.
        if (path.empty() || path.front() == '/' || path == CodeSignature::fileName) return std::nullopt;
        for (const auto& part : std::filesystem::path(path))
            if (part == ".." || part == "." || part.empty()) return std::nullopt;
        if (item.type == "link") {
            item.target = entry.value("target", json()).is_string() ? entry["target"].get<std::string>() : std::string();
            // A link is judged from the folder that holds it, not from the top.
            if (!staysInside(std::filesystem::path(path).parent_path(), item.target)) return std::nullopt;
        } else if (item.type == "file" || item.type == "dir") {
            if (!entry.value("mode", json()).is_number_integer()) return std::nullopt;
            item.mode = entry["mode"].get<long long>();
            if (!safeMode(item.mode)) return std::nullopt;
            if (item.type == "file") {
                if (!entry.value("size", json()).is_number_integer() || !entry.value("sha256", json()).is_string())
                    return std::nullopt;
                item.size = entry["size"].get<long long>();
                item.sha256 = entry["sha256"].get<std::string>();
            }
        } else {
            return std::nullopt;
        }
        // A path listed twice makes the whole list invalid.
        if (!listed.emplace(path, std::move(item)).second) return std::nullopt;
    }
    return listed;
}

// Compares the folder `folder` (relative path `relative`, "" for the top) with
// the list, removing each item found; false at the first difference.
bool matches(int folderFd, const std::filesystem::path& relative, std::map<std::string, Item>& listed) {
    // dup then release hands fdopendir its own descriptor, owned by closer from here on, so the
    // caller's folderFd stays open.
    FileSystem::UniqueFd dirFd(::dup(folderFd));
    if (!dirFd) return false;
    DIR* dir = ::fdopendir(dirFd.release());
    if (!dir) return false;
    std::unique_ptr<DIR, DirCloser> closer(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (relative.empty() && name == CodeSignature::fileName) continue;
        const std::string path = (relative / name).string();
        const auto found = listed.find(path);
        // An entry on disk that the list does not name fails the match.
        if (found == listed.end()) return false;
        // Copied before the erase, which removes the entry from the shared map so it cannot match
        // twice and what remains at the end is what the disk lacks.
        const Item item = found->second;
        listed.erase(found);
        struct stat status {};
        if (::fstatat(::dirfd(dir), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
        // Keeping the setuid and setgid bits means an item carrying them never equals a listed
        // mode, which safeMode caps at 01777.
        const long long mode = status.st_mode & 07777;
        if (S_ISLNK(status.st_mode)) {
            if (item.type != "link") return false;
            std::string target(4096, '\0');
            const ssize_t length = ::readlinkat(::dirfd(dir), name.c_str(), target.data(), target.size());
            // A length that fills the whole buffer may be truncated, so it fails rather than
            // compare a cut-off target.
            if (length < 0 || std::size_t(length) >= target.size()) return false;
            target.resize(std::size_t(length));
            if (target != item.target) return false;
        } else if (S_ISDIR(status.st_mode)) {
            if (item.type != "dir" || mode != item.mode) return false;
            FileSystem::UniqueFd child(::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child || !matches(child.get(), path, listed)) return false;
        } else if (S_ISREG(status.st_mode)) {
            if (item.type != "file" || mode != item.mode || status.st_size != item.size) return false;
            FileSystem::UniqueFd file(::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            struct stat opened {};
            // Comparing inode numbers makes sure the opened file is the one whose mode and size
            // were just checked.
            if (!file || ::fstat(file.get(), &opened) != 0 || opened.st_ino != status.st_ino) return false;
            const auto digest = FileDigest::sha256(file.get());
            if (!digest || !FileDigest::constantTimeEquals(*digest, item.sha256)) return false;
        } else {
            return false;  // devices, FIFOs and sockets have no place in a bundle
        }
    }
    return true;
}
}  // namespace

bool CodeSignature::verify(const std::filesystem::path& bundle, const std::string& teamKeyB64, const std::string& bundleID,
                           const std::string& teamID) {
    FileSystem::UniqueFd top(::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top) return false;
    const auto envelope = FileSystem::readFileAt(top.get(), fileName, maxSignatureBytes);
    if (!envelope) return false;
    const auto payload = verifiedEnvelope(*envelope, teamKeyB64, maxSignatureBytes);
    if (!payload) return false;
    // Parsed without exceptions: bad JSON yields a discarded value, which is not an object and so
    // fails the check below.
    const json list = json::parse(payload->begin(), payload->end(), nullptr, false);
    if (!list.is_object() || list.value("identifier", json()) != json(bundleID) || list.value("team", json()) != json(teamID))
        return false;
    auto listed = listedItems(list.value("items", json()));
    if (!listed || !matches(top.get(), {}, *listed)) return false;
    // Items still in the map were listed but are absent on disk.
    return listed->empty();
}
