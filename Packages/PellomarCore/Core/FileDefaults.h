#pragma once
#include <sys/stat.h>
#include <sys/types.h>
#include <filesystem>
#include <memory>
#include <mutex>

#include "PellomarCore/Core/Defaults.h"

// A suite kept as one JSON file, shared by every store object and every process
// that opens the same suite. A write locks the file's companion lock file,
// re-reads the file, changes the one key and replaces the file atomically, so
// two processes writing different keys at once lose neither. A read picks up
// what another process wrote since the last read. A file that cannot be parsed
// is set aside beside itself, never overwritten, and the suite starts empty.
class FileDefaults final : public Defaults {
public:
    // The suite's file in the user's configuration folder ($XDG_CONFIG_HOME or ~/.config).
    static std::filesystem::path pathForSuite(const std::string& suiteName);
    // Opens the suite, creating its folder; none when the folder cannot be made.
    static std::unique_ptr<FileDefaults> openSuite(const std::string& suiteName);

    explicit FileDefaults(std::filesystem::path file);

    std::optional<DefaultsValue> object(const std::string& key) const override;
    void set(const std::string& key, DefaultsValue value) override;
    void remove(const std::string& key) override;
    std::map<std::string, DefaultsValue> snapshot() const override;

    const std::filesystem::path& path() const { return file_; }

    // The encoded form of a whole suite, as stored on disk.
    static std::string encode(const std::map<std::string, DefaultsValue>& values);
    // The values of an encoded suite; none when the text is not a valid suite.
    static std::optional<std::map<std::string, DefaultsValue>> decode(const std::string& text);

private:
    struct Stamp {
        ino_t inode = 0;
        off_t size = -1;
        long long mtimeNs = -1;
        long long ctimeNs = -1;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const struct stat& st);
    void refreshLocked(bool haveFileLock = false) const;  // with mutex_ held
    void change(const std::string& key, const std::optional<DefaultsValue>& value);
    std::filesystem::path file_;
    std::filesystem::path lockFile_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, DefaultsValue> values_;
    mutable std::optional<Stamp> loaded_;
};
