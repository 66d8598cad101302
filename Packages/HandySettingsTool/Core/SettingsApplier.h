#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HandySettingsTool/Core/HandySetting.h"
#include "HandySettingsTool/Core/PreferencesStore.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"

// Holds the changes the user has staged to the curated settings, tells for
// each whether it is on now and after applying, writes them, and puts every
// key back as it was before the first apply. The snapshot of those former
// values is taken once, at the first apply, and kept in the standard defaults
// under "handySettings.snapshot" across launches, and nothing is applied
// before the store holds it. While another process holds the settings' lock
// the apply waits, without holding up the main loop, until the snapshot is
// stored (isWaiting()), and then goes ahead with what is staged by then. At
// quit the main loop brings no more news (mainLoopEnds()): the apply is made
// as the quit's last write of the settings stores the snapshot, and failing
// that as the applier goes, should the snapshot be stored by then. An apply
// that makes nothing says why (notApplied()). Nothing is restarted: the file
// manager takes its settings while it runs. Main thread only.
//
// Threat model: the stored snapshot is our own file but may be damaged or
// edited; anything that does not decode counts as no snapshot, and the
// unreadable data is set aside under "handySettings.snapshot.unreadable"
// before a new snapshot is stored over it, so the only record of the user's
// original values is never lost silently.
class SettingsApplier {
public:
    static constexpr const char* snapshotKey = "handySettings.snapshot";
    static constexpr const char* unreadableSnapshotKey = "handySettings.snapshot.unreadable";

    using Snapshot = std::map<PreferenceKey, std::optional<PreferenceValue>>;

    // Why the last apply made nothing.
    enum class NotApplied {
        oldSettingsNotSaved,    // the store refused the snapshot: the settings file cannot be written, say
        anotherCopySavedFirst,  // another copy of the program stored its snapshot first; that one stands
    };

    // `scheduler` brings the news that the snapshot is stored back to the main thread.
    SettingsApplier(std::vector<HandySetting> settings, PreferencesStore& preferences, Defaults& defaults, Scheduler& scheduler);
    // Makes an apply whose snapshot the store has stored but whose news the
    // main loop has not brought: the program quit while the apply waited, and
    // the answer came on another thread after the loop had stopped.
    ~SettingsApplier();
    SettingsApplier(const SettingsApplier&) = delete;
    SettingsApplier& operator=(const SettingsApplier&) = delete;

    const std::vector<HandySetting>& settings() const { return settings_; }
    const std::map<std::string, bool>& staged() const { return staged_; }
    const std::optional<Snapshot>& snapshot() const { return snapshot_; }
    int revision() const { return revision_; }

    bool isOnNow(const std::string& id) const;
    bool willBeOn(const std::string& id) const;
    void stage(const std::string& id, bool on);
    bool hasChanges() const { return !staged_.empty(); }
    bool hasSnapshot() const { return snapshot_.has_value(); }
    // An apply waits for its snapshot to be stored; apply() and restoreSnapshot() do nothing meanwhile.
    bool isWaiting() const { return waitingSnapshot_.has_value(); }
    void apply();
    void restoreSnapshot();
    // The main loop may bring no more news (the program quits): the store's
    // answer for the snapshot that waits is acted on where it comes when that
    // is the main thread (the quit's last write of the settings), and one
    // already come is acted on now. mainLoopRuns() goes back to bringing it
    // through the loop.
    void mainLoopEnds();
    void mainLoopRuns();
    // Why the last apply made nothing; none once an apply or restore goes ahead.
    const std::optional<NotApplied>& notApplied() const { return notApplied_; }

    // The stored form of a snapshot (JSON text), and back; none when the text
    // does not decode. A list that names a key twice keeps the last entry.
    static std::string encode(const Snapshot& snapshot);
    static std::optional<Snapshot> decode(const std::string& text);

    // Emitted after every stage, apply and restore, and when an apply starts or
    // stops waiting or makes nothing; not by the applier going away.
    Signal<> changed;

private:
    // Where the store's answer to a snapshot that waits lands, from whichever
    // thread gives it.
    struct Answer {
        explicit Answer(SettingsApplier* a) : applier(a) {}
        SettingsApplier* applier;  // main thread only; none once the applier is gone
        const std::thread::id mainThread = std::this_thread::get_id();
        std::atomic<bool> loopEnded = false;
        std::mutex mutex;
        std::optional<bool> stored;
    };

    const HandySetting* find(const std::string& id) const;
    // Reads the snapshot the store holds; true when there is one that decodes.
    bool readStoredSnapshot();
    // Takes and stores the snapshot before the first apply; true once it is
    // stored, false when it is refused or is waiting for the store's lock.
    bool takeSnapshotIfNeeded();
    // What the store has answered for the snapshot that waits; none so far.
    std::optional<bool> answered() const;
    // The store has decided on a snapshot that waited for its lock.
    void snapshotSettled();
    // Writes what is staged; the snapshot is stored. The caller tells of it.
    void writeStaged();

    std::vector<HandySetting> settings_;
    std::map<std::string, bool> staged_;
    std::optional<Snapshot> snapshot_;
    int revision_ = 0;
    PreferencesStore& preferences_;
    Defaults& defaults_;
    Scheduler& scheduler_;
    // The snapshot taken for an apply that waits for it to be stored.
    std::optional<Snapshot> waitingSnapshot_;
    // The store's answer finds the applier only while it lives.
    std::shared_ptr<Answer> answer_ = std::make_shared<Answer>(this);
    bool isWriting_ = false;
    bool storedSnapshotUnreadable_ = false;
    std::optional<NotApplied> notApplied_;
};
