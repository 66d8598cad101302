#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/SuiteCodec.h"

class SuiteLock;

// What a suite file may hold, and how long a write waits for the lock.
struct FileDefaultsLimits {
    // How long trySet() and tryRemove() wait for the lock before they fail:
    // for a process that can wait, never the program's main loop.
    std::chrono::milliseconds lockWait{2000};
    // How long set(), remove() and setTracked() wait for the lock before the
    // change is kept for later. Short: they run on the main loop. While
    // changes are kept (the lock was held at the last try) they do not wait.
    std::chrono::milliseconds keepWait{25};
    // The largest suite file read or written.
    std::size_t maxBytes = SuiteCodec::Limits{}.maxBytes;
    // The deepest nesting of lists and dictionaries read or written.
    int maxDepth = SuiteCodec::Limits{}.maxDepth;

    SuiteCodec::Limits codec() const { return {maxBytes, maxDepth}; }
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
// Writers wait for the lock in turn (see SuiteLock), so one that writes again
// and again cannot keep another out. When the lock is not had within the wait
// all the same (its holder is slow or stopped), trySet() and tryRemove() fail;
// set(), remove() and setTracked() keep the change after a short wait, which
// reads from this object then show, log it, and write it with the next write,
// at the next read that finds the lock free, at writeKept() (which the program
// calls from a timer while something is kept, trying without waiting), or when
// the object is destroyed. No read waits for the lock.
//
// A kept change notes what the file held for its key when it was kept. Should
// another process store that key before the change is written, the other
// value is newer and stands: the kept change is dropped and the drop logged.
// A later change of the key that the store refuses (the file cannot be read
// or written) drops the kept one too: it is not written later. Whoever waits
// on the change through setTracked() is told either way.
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
    Outcome setTracked(const std::string& key, DefaultsValue value, Settled settled) override;

    // The same as set() and remove(), waiting up to the limits' lockWait for
    // the lock and telling whether the file now holds the change; nothing is
    // kept. For a process that can wait (a tool of its own, a test's second
    // writer), never the program's main loop.
    bool trySet(const std::string& key, DefaultsValue value);
    bool tryRemove(const std::string& key);

    const std::filesystem::path& path() const { return file_; }
    const Limits& limits() const { return limits_; }

    // Tries to write the kept changes, waiting up to `wait` for the lock; true
    // when nothing is kept any more (written, or dropped for a newer value).
    bool writeKept(std::chrono::milliseconds wait);
    // The keys whose changes are kept, waiting for the lock.
    std::vector<std::string> keptKeys() const;
    // Called, on the thread that made the change, when a change is kept while
    // none was; not with the store's own mutex held. Set before the store is shared.
    void onKept(std::function<void()> handler) { onKept_ = std::move(handler); }
    // How many times this store has asked for the lock ready to wait for it:
    // each such ask costs its caller up to that wait while another process
    // holds the lock. For tests of who waits, and how often.
    int lockWaits() const;

    // Removes our own temporary files beside `file` that are older than `age`
    // (left by a writer that was killed between writing and renaming).
    static void sweepTemporaryFiles(const std::filesystem::path& file, std::chrono::seconds age);

private:
    // The file the suite's bytes live in: the link's target for a linked suite.
    std::optional<std::filesystem::path> dataFile() const;
    // Brings values_ up to date with the file; false (values kept) when the
    // file could not be read. With mutex_ held.
    bool refreshLocked(bool haveFileLock = false) const;
    // Changes by key; none removes the key.
    using Changes = std::map<std::string, std::optional<DefaultsValue>>;
    // A change of set() or remove() waiting for the lock, what the file held
    // for its key (none: no value) when it was kept, and who waits to be told
    // what became of it.
    struct Kept {
        std::optional<DefaultsValue> value;
        std::optional<DefaultsValue> held;
        std::vector<Settled> settled;
    };
    // Hands the waiters of a kept change their answer, told once the mutex is
    // released (tellSettled()). With mutex_ held.
    void settleLocked(Kept& kept, bool stored) const;
    void settleAllKeptLocked(bool stored) const;
    // Tells the answers settled so far. Without mutex_ held.
    void tellSettled() const;
    template <typename Map>
    static std::string names(const Map& changes);
    std::optional<DefaultsValue> heldLocked(const std::string& key) const;
    // Drops the kept changes whose key the file no longer holds as it did
    // when they were kept: another process stored a newer value. With mutex_ held.
    void dropOverwrittenLocked() const;
    static std::map<std::string, DefaultsValue> withChanges(std::map<std::string, DefaultsValue> values, const Changes& changes);
    // Writes one change. A change that finds the lock held is kept (and
    // `settled` told later) when `keepUntilLocked`, else refused.
    Outcome change(const std::string& key, const std::optional<DefaultsValue>& value, bool keepUntilLocked, Settled settled = {});
    enum class Written { written, notLocked, failed };
    // Writes `changes` and the kept ones over what the file holds, under the
    // lock waited for up to `wait`. With mutex_ held.
    Written writeLocked(Changes changes, std::chrono::milliseconds wait) const;
    // Takes the suite's lock into `lock`, waiting up to `wait`, and counts the
    // asks that may wait (lockWaits()). With mutex_ held.
    void lockFolder(std::optional<SuiteLock>& lock, std::chrono::milliseconds wait) const;
    // Tries once to write the kept changes without waiting. With mutex_ held.
    void retryKeptLocked() const;
    std::filesystem::path file_;
    Limits limits_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, DefaultsValue> values_;
    mutable std::optional<FileSystem::FileStamp> loaded_;
    // Changes of set() and remove() that wait for the lock.
    mutable std::map<std::string, Kept> kept_;
    mutable std::string lockError_;
    mutable int lockWaits_ = 0;
    // Answers of settled kept changes, to be told without the mutex held.
    mutable std::vector<std::pair<Settled, bool>> toTell_;
    std::function<void()> onKept_;
};
