#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

// The private folder an install works in: made fresh (0700) beside the
// running bundle, so that the final swap is a rename within one file system,
// and removed with everything in it when this object ends. A folder left by
// an install that was killed is removed by sweep() at the next start.
class WorkFolder {
public:
    static constexpr const char* prefix = ".pellomar-update-";

    // None with errno set when the folder cannot be made in `parent`.
    static std::optional<WorkFolder> make(const std::filesystem::path& parent);
    // Removes every leftover work folder in `parent` that belongs to this
    // user, after handing each to `first` (to undo what cannot be removed).
    static void sweep(const std::filesystem::path& parent, const std::function<void(const std::filesystem::path&)>& first = {});

    WorkFolder(WorkFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    WorkFolder& operator=(WorkFolder&&) = delete;
    ~WorkFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// Removes `path` and everything below it without following links, first
// making folders writable so that read-only copies can be removed too.
void removeTree(const std::filesystem::path& path);
