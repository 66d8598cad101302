#include "HandySettingsTool/Core/SettingsApplier.h"

#include <nlohmann/json.hpp>
#include <set>

#include "PellomarCore/Core/Log.h"

namespace {

using Json = nlohmann::json;

std::optional<PreferenceValue> decodeValue(const Json& value) {
    if (!value.is_object() || value.size() != 1) throw std::runtime_error("value");
    const auto only = value.begin();
    const std::string& name = only.key();
    const Json& inner = only.value();
    if (!inner.is_object() || inner.size() != 1 || !inner.contains("_0")) throw std::runtime_error("value");
    const Json& v = inner.at("_0");
    if (name == "bool" && v.is_boolean()) return PreferenceValue::flag(v.get<bool>());
    if (name == "string" && v.is_string()) return PreferenceValue::text(v.get<std::string>());
    throw std::runtime_error("value");
}

}  // namespace

SettingsApplier::SettingsApplier(std::vector<HandySetting> settings, PreferencesStore& preferences, Defaults& defaults,
                                 Scheduler& scheduler)
    : settings_(std::move(settings)), preferences_(preferences), defaults_(defaults), scheduler_(scheduler) {
    if (readStoredSnapshot()) return;
    for (const auto& setting : settings_) {
        if (setting.suggested && !isOnNow(setting.id)) staged_[setting.id] = true;
    }
}

SettingsApplier::~SettingsApplier() {
    answer_->applier = nullptr;
    if (!waitingSnapshot_ || answered() != true || staged_.empty() || isWriting_) return;
    // The user asked for the apply, and the way back is stored: it is made
    // as the program ends, with nobody left to tell.
    snapshot_ = std::move(*waitingSnapshot_);
    waitingSnapshot_.reset();
    writeStaged();
}

bool SettingsApplier::readStoredSnapshot() {
    if (!defaults_.contains(snapshotKey)) return false;
    if (auto data = defaults_.data(snapshotKey)) snapshot_ = decode(std::string(data->begin(), data->end()));
    storedSnapshotUnreadable_ = !snapshot_;
    return snapshot_.has_value();
}

const HandySetting* SettingsApplier::find(const std::string& id) const {
    for (const auto& setting : settings_) {
        if (setting.id == id) return &setting;
    }
    return nullptr;
}

bool SettingsApplier::isOnNow(const std::string& id) const {
    const HandySetting* setting = find(id);
    if (!setting) return false;
    for (const auto& write : setting->writes) {
        const auto value = preferences_.value(write.key);
        if (!value || !(*value == write.value)) return false;
    }
    return true;
}

bool SettingsApplier::willBeOn(const std::string& id) const {
    if (auto it = staged_.find(id); it != staged_.end()) return it->second;
    return isOnNow(id);
}

void SettingsApplier::stage(const std::string& id, bool on) {
    if (on != isOnNow(id)) {
        staged_[id] = on;
    } else {
        staged_.erase(id);
    }
    changed.emit();
}

bool SettingsApplier::takeSnapshotIfNeeded() {
    if (snapshot_) return true;
    Snapshot taken;
    for (const auto& setting : settings_) {
        for (const auto& write : setting.writes) {
            if (!taken.contains(write.key)) taken.emplace(write.key, preferences_.value(write.key));
        }
    }
    if (storedSnapshotUnreadable_) {
        // Keep what could not be read; a second unreadable one never replaces the first.
        if (!defaults_.contains(unreadableSnapshotKey)) {
            if (auto old = defaults_.object(snapshotKey)) defaults_.set(unreadableSnapshotKey, *old);
        }
        storedSnapshotUnreadable_ = false;
    }
    // Without the stored snapshot the old settings could not be put back after
    // a restart, so nothing is applied before the store holds it. While
    // another process holds the store's lock, the store keeps it and writes it
    // once the lock is free; the apply goes on then, from the main loop.
    const std::string text = encode(taken);
    {
        std::lock_guard guard(answer_->mutex);
        answer_->stored.reset();
    }
    // The answer is noted where it comes, on whichever thread, and brought to
    // the main loop. Once the loop has ended (the program quits), the quit's
    // last write of the settings gives it on the main thread, and it is acted
    // on there and then; on another thread, the destructor finds it noted.
    auto settled = [&scheduler = scheduler_, answer = std::weak_ptr<Answer>(answer_)](bool stored) {
        const auto noted = answer.lock();
        if (!noted) return;
        {
            std::lock_guard guard(noted->mutex);
            noted->stored = stored;
        }
        if (noted->loopEnded && std::this_thread::get_id() == noted->mainThread) {
            if (noted->applier) noted->applier->snapshotSettled();
            return;
        }
        scheduler.post([answer] {
            if (const auto a = answer.lock(); a && a->applier) a->applier->snapshotSettled();
        });
    };
    const auto outcome = defaults_.setTracked(snapshotKey, DefaultsValue::Data(text.begin(), text.end()), std::move(settled));
    switch (outcome) {
        case Defaults::Outcome::stored:
            snapshot_ = std::move(taken);
            return true;
        case Defaults::Outcome::waiting:
            Log(LogCategory::handySettings).info("Waiting for the old settings to be stored before applying");
            waitingSnapshot_ = std::move(taken);
            return false;
        case Defaults::Outcome::refused:
            break;
    }
    Log(LogCategory::handySettings).error("The old settings could not be stored; nothing was applied");
    notApplied_ = NotApplied::oldSettingsNotSaved;
    return false;
}

void SettingsApplier::mainLoopEnds() {
    answer_->loopEnded = true;
    snapshotSettled();
}

void SettingsApplier::mainLoopRuns() {
    answer_->loopEnded = false;
}

std::optional<bool> SettingsApplier::answered() const {
    std::lock_guard guard(answer_->mutex);
    return answer_->stored;
}

void SettingsApplier::snapshotSettled() {
    const auto stored = answered();
    if (!waitingSnapshot_ || !stored) return;
    auto taken = std::move(*waitingSnapshot_);
    waitingSnapshot_.reset();
    if (!*stored) {
        // Another copy of the program over the same settings may have stored
        // its own snapshot first: that one was taken before anything was
        // applied, and is kept; this one would only record what it applied.
        if (readStoredSnapshot()) {
            Log(LogCategory::handySettings)
                .error("Another copy stored the old settings first; nothing was applied, and its old settings are kept");
            notApplied_ = NotApplied::anotherCopySavedFirst;
        } else {
            Log(LogCategory::handySettings).error("The old settings could not be stored; nothing was applied");
            notApplied_ = NotApplied::oldSettingsNotSaved;
        }
        changed.emit();
        return;
    }
    snapshot_ = std::move(taken);
    if (!staged_.empty()) writeStaged();
    changed.emit();
}

void SettingsApplier::apply() {
    if (staged_.empty() || isWriting_ || isWaiting()) return;
    notApplied_.reset();
    isWriting_ = true;
    const bool stored = takeSnapshotIfNeeded();
    isWriting_ = false;
    if (stored) writeStaged();
    changed.emit();
}

void SettingsApplier::writeStaged() {
    isWriting_ = true;
    std::set<std::string> domains;
    const auto staged = staged_;
    for (const auto& [id, on] : staged) {
        const HandySetting* setting = find(id);
        if (!setting) continue;
        for (const auto& write : setting->writes) {
            if (on) {
                preferences_.set(write.value, write.key);
            } else {
                preferences_.remove(write.key);
            }
            domains.insert(write.key.domain);
        }
    }
    for (const auto& domain : domains) preferences_.synchronize(domain);
    staged_.clear();
    ++revision_;
    Log(LogCategory::handySettings).info("Applied settings");
    isWriting_ = false;
}

void SettingsApplier::restoreSnapshot() {
    if (!snapshot_ || isWriting_ || isWaiting()) return;
    notApplied_.reset();
    isWriting_ = true;
    std::set<std::string> domains;
    for (const auto& [key, value] : *snapshot_) {
        if (value) {
            preferences_.set(*value, key);
        } else {
            preferences_.remove(key);
        }
        domains.insert(key.domain);
    }
    for (const auto& domain : domains) preferences_.synchronize(domain);
    staged_.clear();
    ++revision_;
    Log(LogCategory::handySettings).info("Restored the old settings");
    isWriting_ = false;
    changed.emit();
}

std::string SettingsApplier::encode(const Snapshot& snapshot) {
    Json list = Json::array();
    for (const auto& [key, value] : snapshot) {
        Json entry{{"key", {{"domain", key.domain}, {"key", key.key}}}};
        if (value) {
            if (const bool* b = value->asBool()) {
                entry["value"] = {{"bool", {{"_0", *b}}}};
            } else {
                entry["value"] = {{"string", {{"_0", *value->asString()}}}};
            }
        }
        list.push_back(std::move(entry));
    }
    return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<SettingsApplier::Snapshot> SettingsApplier::decode(const std::string& text) {
    try {
        const Json list = Json::parse(text);
        if (!list.is_array()) return std::nullopt;
        Snapshot snapshot;
        for (const Json& entry : list) {
            const Json& key = entry.at("key");
            PreferenceKey k{key.at("domain").get<std::string>(), key.at("key").get<std::string>()};
            std::optional<PreferenceValue> value;
            if (auto it = entry.find("value"); it != entry.end() && !it->is_null()) value = decodeValue(*it);
            snapshot.insert_or_assign(std::move(k), std::move(value));
        }
        return snapshot;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
