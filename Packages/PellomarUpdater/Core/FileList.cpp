/*
 * Builds the item list a bundle is signed over by a depth-first walk. add() reads one folder's
 * names, sorts them and describes each item from lstat, so links are recorded rather than
 * followed. It recurses into a folder right after appending that folder's own entry, so a folder
 * precedes its contents. make() wraps the items with the identifier and team and dumps them as
 * compact JSON.
 */
#include "PellomarUpdater/Core/FileList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "PellomarUpdater/Core/CodeSignature.h"
#include "PellomarUpdater/Core/FileDigest.h"

namespace {
bool add(const std::filesystem::path& bundle, const std::filesystem::path& relative, nlohmann::json& items) {
    std::error_code error;
    std::vector<std::filesystem::path> names;
    for (std::filesystem::directory_iterator it(bundle / relative, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename());
    if (error) return false;
    // Sorting makes the list independent of the order the directory yields names in, so an
    // unchanged tree gives the same text to sign.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const auto path = relative / name;
        // Only the signature file at the top is left out; a file of that name deeper down is
        // listed.
        if (relative.empty() && name == CodeSignature::fileName) continue;
        struct stat status {};
        // An item with a setuid or setgid bit fails the whole list, just as an item that cannot be
        // examined does.
        if (::lstat((bundle / path).c_str(), &status) != 0 || (status.st_mode & 06000) != 0) return false;
        nlohmann::json item{{"path", path.string()}};
        if (S_ISLNK(status.st_mode)) {
            item["type"] = "link";
            item["target"] = std::filesystem::read_symlink(bundle / path, error).string();
            if (error) return false;
        } else if (S_ISDIR(status.st_mode)) {
            item["type"] = "dir";
            item["mode"] = status.st_mode & 07777;
        } else if (S_ISREG(status.st_mode)) {
            const auto digest = FileDigest::sha256(bundle / path);
            if (!digest) return false;
            item["type"] = "file";
            item["mode"] = status.st_mode & 07777;
            item["size"] = status.st_size;
            item["sha256"] = *digest;
        } else {
            return false;
        }
        items.push_back(std::move(item));
        if (S_ISDIR(status.st_mode) && !add(bundle, path, items)) return false;
    }
    return true;
}
}  // namespace

std::optional<std::string> FileList::make(const std::filesystem::path& bundle, const std::string& identifier,
                                          const std::string& team) {
    nlohmann::json items = nlohmann::json::array();
    if (!add(bundle, {}, items)) return std::nullopt;
    return nlohmann::json{{"identifier", identifier}, {"team", team}, {"items", std::move(items)}}.dump();
}
