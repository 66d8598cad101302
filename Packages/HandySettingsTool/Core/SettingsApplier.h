#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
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
// stored (isWaiting()), and then goes ahead with what is staged by then.
// Nothing is restarted: the file manager takes its settings while it runs.
// Main thread only.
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

    // `scheduler` brings the news that the snapshot is stored back to the main thread.
    SettingsApplier(std::vector<HandySetting> settings, PreferencesStore& preferences, Defaults& defaults, Scheduler& scheduler);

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

    // The stored form of a snapshot (JSON text), and back; none when the text
    // does not decode. A list that names a key twice keeps the last entry.
    static std::string encode(const Snapshot& snapshot);
    static std::optional<Snapshot> decode(const std::string& text);

    // Emitted after every stage, apply and restore, and when an apply starts or stops waiting.
    Signal<> changed;

private:
    const HandySetting* find(const std::string& id) const;
    // Takes and stores the snapshot before the first apply; true once it is
    // stored, false when it is refused or is waiting for the store's lock.
    bool takeSnapshotIfNeeded();
    // The store has decided on a snapshot that waited for its lock.
    void snapshotSettled(bool stored);
    // Writes what is staged; the snapshot is stored.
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
    std::shared_ptr<SettingsApplier*> self_ = std::make_shared<SettingsApplier*>(this);
    bool isWriting_ = false;
    bool storedSnapshotUnreadable_ = false;
};
