#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "PellomarCore/Core/FileSystem.h"

// A download written to disk as it arrives, through a 64 KiB buffer, never
// more than `maxBytes` of it. Progress is reported at every full buffer
// (received bytes over `expected`, at least 1, never above 1) and once with 1
// when the download is finished. A body that ends early is not noticed here;
// the digest test catches it.
class DownloadFile {
public:
    static constexpr std::size_t bufferSize = 65'536;
    using Progress = std::function<void(double)>;

    DownloadFile(std::int64_t maxBytes, std::int64_t expected, Progress progress);

    // Creates the file, which must not exist yet, private to this user. False with errno set.
    bool create(const std::filesystem::path& path);
    // Takes the next piece of the body. False when the body grew past the
    // limit (errorNumber() 0) or a write failed (errorNumber() its errno).
    bool append(std::string_view bytes);
    // Writes what is left and reports 1; false as for append.
    bool finish();
    int errorNumber() const { return error_; }
    std::uint64_t received() const { return count_; }

private:
    bool flush();

    std::uint64_t limit_;
    std::int64_t expected_;
    Progress progress_;
    FileSystem::UniqueFd fd_;
    std::string buffer_;
    std::uint64_t count_ = 0;
    int error_ = 0;
};
