/*
 * Turns a folder into a small JSON bookmark and back. create stores the path's bytes with the
 * directory's device and inode. resolve checks the record field by field, stats the path again and
 * compares device and inode, so a replaced folder shows as stale. startAccess only tests
 * permissions, and stopAccess has nothing to release.
 */
#include "NewFileTool/Linux/FileBookmarks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "PellomarCore/Core/Base64.h"

std::optional<FolderBookmarks::Data> FileBookmarks::create(const std::filesystem::path& folder) {
    struct stat st {};
    // Only an absolute path to an existing directory gets a bookmark. stat follows links.
    if (!folder.is_absolute() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    const std::string bytes = folder.string();
    // The path goes in as base64 because JSON text must be valid UTF-8, and a path's bytes need
    // not be.
    const nlohmann::json record{{"path", Base64::encode(Data(bytes.begin(), bytes.end()))},
                                {"device", static_cast<std::uint64_t>(st.st_dev)},
                                {"inode", static_cast<std::uint64_t>(st.st_ino)}};
    const std::string text = record.dump();
    return Data(text.begin(), text.end());
}

FolderBookmarks::Resolution FileBookmarks::resolve(const Data& bookmark) {
    // Parsing with exceptions off yields a discarded value on bad input. That value is not an
    // object, so it fails the next test as invalid.
    const auto record = nlohmann::json::parse(bookmark.begin(), bookmark.end(), nullptr, false);
    if (!record.is_object() || !record.contains("path") || !record["path"].is_string() ||
        !record.value("device", nlohmann::json()).is_number_unsigned() ||
        !record.value("inode", nlohmann::json()).is_number_unsigned()) {
        return {std::nullopt, Failure::invalid};
    }
    const auto bytes = Base64::decode(record["path"].get<std::string>());
    if (!bytes || bytes->empty()) return {std::nullopt, Failure::invalid};
    const std::string path(bytes->begin(), bytes->end());
    // A NUL would cut the path short when it is handed to stat. A relative path is refused here,
    // as it is at creation.
    if (path.find('\0') != std::string::npos || path.front() != '/') return {std::nullopt, Failure::invalid};
    struct stat st {};
    // A well-formed record whose path no longer names a directory is unavailable, not invalid.
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {std::nullopt, Failure::unavailable};
    const bool stale = st.st_dev != record["device"].get<std::uint64_t>() || st.st_ino != record["inode"].get<std::uint64_t>();
    return {Resolved{std::filesystem::path(path), stale}, Failure::invalid};
}

bool FileBookmarks::startAccess(const std::filesystem::path& folder) {
    struct stat st {};
    // access() checks read, write and search together, so lacking any one of them refuses.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0;
}

void FileBookmarks::stopAccess(const std::filesystem::path&) {}
