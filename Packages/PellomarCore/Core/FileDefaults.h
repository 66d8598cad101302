#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/Scheduler.h"

// What a suite file may hold, and how long a write waits for the lock.
struct FileDefaultsLimits {
    // How long trySet() and tryRemove() wait for the lock before they fail.
    std::chrono::milliseconds lockWait{2000};
    // How long set() and remove(), and each later attempt to write what they
    // kept, wait for the lock before the change is kept for later. Short: they
    // run on the main loop.
    std::chrono::milliseconds keepWait{25};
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
// Writers wait for the lock in turn (see SuiteLock), so one that writes again
// and again cannot keep another out. When the lock is not had within the wait
// all the same (its holder is slow or stopped), trySet() and tryRemove() fail;
// set() and remove() keep the change after a short wait, which reads from this
// object then show, log it, and write it with the next write, at the next read
// that finds the lock free, at writeKept() (which the program calls from a
// timer while something is kept), or when the object is destroyed.
//
// A kept change notes what the file held for its key when it was kept. Should
// another process store that key before the change is written, the other
// value is newer and stands: the kept change is dropped and the drop logged.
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
    const Limits& limits() const { return limits_; }

    // Tries to write the kept changes, waiting up to `wait` for the lock; true
    // when nothing is kept any more (written, or dropped for a newer value).
    bool writeKept(std::chrono::milliseconds wait);
    // The keys whose changes are kept, waiting for the lock.
    std::vector<std::string> keptKeys() const;
    // Called, on the thread that made the change, when a change is kept while
    // none was; not with the store's own mutex held. Set before the store is shared.
    void onKept(std::function<void()> handler) { onKept_ = std::move(handler); }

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
    // A change of set() or remove() waiting for the lock, and what the file
    // held for its key (none: no value) when it was kept.
    struct Kept {
        std::optional<DefaultsValue> value;
        std::optional<DefaultsValue> held;
    };
    template <typename Map>
    static std::string names(const Map& changes);
    std::optional<DefaultsValue> heldLocked(const std::string& key) const;
    // Drops the kept changes whose key the file no longer holds as it did
    // when they were kept: another process stored a newer value. With mutex_ held.
    void dropOverwrittenLocked() const;
    static std::map<std::string, DefaultsValue> withChanges(std::map<std::string, DefaultsValue> values, const Changes& changes);
    bool change(const std::string& key, const std::optional<DefaultsValue>& value, bool keepUntilLocked);
    enum class Written { written, notLocked, failed };
    // Writes `changes` and the kept ones over what the file holds, under the
    // lock waited for up to `wait`. With mutex_ held.
    Written writeLocked(Changes changes, std::chrono::milliseconds wait) const;
    // Tries once to write the kept changes without waiting. With mutex_ held.
    void retryKeptLocked() const;
    std::filesystem::path file_;
    Limits limits_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, DefaultsValue> values_;
    mutable std::optional<Stamp> loaded_;
    // Changes of set() and remove() that wait for the lock.
    mutable std::map<std::string, Kept> kept_;
    mutable std::string lockError_;
    std::function<void()> onKept_;
};

// The lock every write of a suite takes, held for as long as this object
// lives: an exclusive flock on the suite's folder. The folder is sure to exist
// while the suite does, so no stray file or link at a lock file's name can make
// a write go ahead unlocked. A lock held by a stopped process makes the wait
// give up after `wait`, rather than hang the caller.
//
// The kernel hands a released flock to whoever asks first, so a writer that
// takes the lock again right after releasing it would win every time against
// one that waits. Writers therefore line up first at a turnstile: a second
// flock, on a file in the folder, that a writer holds from before it asks for
// the folder's lock until it has it. While one writer waits for the folder's
// lock, no other can take it, and the wait lasts at most the write under way.
// The turnstile only orders writers; the folder's lock alone keeps them apart,
// so a turnstile that cannot be opened or had only costs the order.
class SuiteLock {
public:
    SuiteLock(const std::filesystem::path& folder, std::chrono::milliseconds wait);
    SuiteLock(const SuiteLock&) = delete;
    SuiteLock& operator=(const SuiteLock&) = delete;
    ~SuiteLock();
    bool held() const { return held_; }
    // Why the lock was not had.
    std::string error() const;

private:
    int fd_ = -1;  // closing releases the lock
    bool held_ = false;
    int error_ = 0;
};

// Writes what settings stores kept while another process held their lock. Its
// timer runs only while some change is kept, so an idle program does not wake
// up for it: every `interval` it tries each store, waiting as briefly as a
// plain write does, and a kept change is on disk within about an interval of
// the lock coming free.
class KeptChangesWriter {
public:
    static constexpr std::chrono::milliseconds interval{250};

    // The stores outlive this object; changes may be kept on any thread.
    KeptChangesWriter(Scheduler& scheduler, std::vector<FileDefaults*> stores);
    ~KeptChangesWriter();
    KeptChangesWriter(const KeptChangesWriter&) = delete;
    KeptChangesWriter& operator=(const KeptChangesWriter&) = delete;

    // Called when the timer has written (or dropped) the last kept change.
    void onWritten(std::function<void()> handler) { onWritten_ = std::move(handler); }
    // The last attempt, at quit: waits up to `wait` in all for the stores'
    // locks. The keys whose changes are still kept; the timer goes on trying
    // for as long as some are.
    std::vector<std::string> finish(std::chrono::milliseconds wait);
    bool retrying() const { return timer_.isActive(); }

    // What the user is told when changes are still kept at quit.
    static std::string noticeTitle();
    static std::string noticeText(const std::filesystem::path& folder);
    static std::string quitWithoutSaving();

private:
    void start();
    void tick();
    Scheduler& scheduler_;
    std::vector<FileDefaults*> stores_;
    Scheduler::Timer timer_;
    std::function<void()> onWritten_;
    // Lets a change kept on another thread start the timer on the main thread, unless this object is gone by then.
    std::shared_ptr<KeptChangesWriter*> self_ = std::make_shared<KeptChangesWriter*>(this);
};
