#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

#include "PellomarCore/Core/Defaults.h"

// What a suite file may hold, and how long a write waits for the lock.
struct FileDefaultsLimits {
    // How long a write waits for the lock before it fails (trySet) or is kept for later (set).
    std::chrono::milliseconds lockWait{2000};
    // The largest suite file read or written.
    std::size_t maxBytes = 64 * 1024 * 1024;
    // The deepest nesting of lists and dictionaries read or written.
    int maxDepth = 100;
};

// A suite kept as one JSON file, shared by every store object and every process
// that opens the same suite. A write locks the suite's folder, re-reads the
// file, changes the one key and replaces the file atomically, so two processes
// writing different keys at once lose neither. A read picks up what another
// process wrote since the last read.
//
// Only a file whose bytes were read in full and do not decode (or that is
// larger or nested deeper than a suite may be) is set aside beside itself and
// the suite starts empty. A file that cannot be opened or read for the moment
// is left alone: the values read before stay, nothing is written over the
// file, and the next access tries again. A suite that is a link to a file of
// the user's is read through, and a write replaces the link's target.
//
// A write happens only under the lock and only with what reads back: a value
// that cannot be stored (a non-finite number, text that is not UTF-8, nesting
// too deep, a suite grown past the size cap) is refused and logged, and the
// values in memory change only once the file holds them (but for the kept
// changes below).
//
// Writers wait for the lock in turn, so one that writes again and again cannot
// keep another out. When the lock is not had within the wait all the same (its
// holder is stopped), trySet() and tryRemove() fail; set() and remove() keep
// the change, which reads from this object then show, log it, and write it
// with the next write, at the next read that finds the lock free, or when the
// object is destroyed.
class FileDefaults final : public Defaults {
public:
    using Limits = FileDefaultsLimits;
    // Temporary files of a killed writer older than this are removed when a suite is opened.
    static constexpr std::chrono::minutes staleTemporaryAge{5};

    // The suite's file in the user's configuration folder ($XDG_CONFIG_HOME or ~/.config).
    static std::filesystem::path pathForSuite(const std::string& suiteName);
    // Opens the suite, creating its folder; none when the folder cannot be made.
    static std::unique_ptr<FileDefaults> openSuite(const std::string& suiteName);

    explicit FileDefaults(std::filesystem::path file) : FileDefaults(std::move(file), Limits{}) {}
    FileDefaults(std::filesystem::path file, Limits limits);
    ~FileDefaults() override;
    FileDefaults(const FileDefaults&) = delete;
    FileDefaults& operator=(const FileDefaults&) = delete;

    std::optional<DefaultsValue> object(const std::string& key) const override;
    void set(const std::string& key, DefaultsValue value) override;
    void remove(const std::string& key) override;
    std::map<std::string, DefaultsValue> snapshot() const override;

    // The same as set() and remove(), telling whether the file now holds the change.
    bool trySet(const std::string& key, DefaultsValue value) override;
    bool tryRemove(const std::string& key) override;

    const std::filesystem::path& path() const { return file_; }

    // Removes our own temporary files beside `file` that are older than `age`
    // (left by a writer that was killed between writing and renaming).
    static void sweepTemporaryFiles(const std::filesystem::path& file, std::chrono::seconds age);

    // The encoded form of a whole suite, as stored on disk; none when a value
    // would not read back (see above).
    static std::optional<std::string> encode(const std::map<std::string, DefaultsValue>& values, const Limits& limits = {});
    // The values of an encoded suite; none when the text is not a valid suite.
    static std::optional<std::map<std::string, DefaultsValue>> decode(const std::string& text, const Limits& limits = {});

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        long long mtimeNs = -1;
        long long ctimeNs = -1;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const struct stat& st);
    // The file the suite's bytes live in: the link's target for a linked suite.
    std::optional<std::filesystem::path> dataFile() const;
    // Brings values_ up to date with the file; false (values kept) when the
    // file could not be read. With mutex_ held.
    bool refreshLocked(bool haveFileLock = false) const;
    // Changes by key; none removes the key.
    using Changes = std::map<std::string, std::optional<DefaultsValue>>;
    static std::string names(const Changes& changes);
    static std::map<std::string, DefaultsValue> withChanges(std::map<std::string, DefaultsValue> values, const Changes& changes);
    bool change(const std::string& key, const std::optional<DefaultsValue>& value, bool keepUntilLocked);
    enum class Written { written, notLocked, failed };
    // Writes `changes` and the kept ones over what the file holds, under the
    // lock waited for up to `wait`. With mutex_ held.
    Written writeLocked(Changes changes, std::chrono::milliseconds wait) const;
    // Tries once to write the kept changes. With mutex_ held.
    void retryPendingLocked() const;
    std::filesystem::path file_;
    Limits limits_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, DefaultsValue> values_;
    mutable std::optional<Stamp> loaded_;
    // Changes of set() and remove() that wait for the lock.
    mutable Changes pending_;
    mutable std::string lockError_;
};
