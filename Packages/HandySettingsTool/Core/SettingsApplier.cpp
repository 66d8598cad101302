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
    if (defaults_.contains(snapshotKey)) {
        if (auto data = defaults_.data(snapshotKey)) snapshot_ = decode(std::string(data->begin(), data->end()));
        storedSnapshotUnreadable_ = !snapshot_;
    }
    if (snapshot_) return;
    for (const auto& setting : settings_) {
        if (setting.suggested && !isOnNow(setting.id)) staged_[setting.id] = true;
    }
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
    const auto outcome =
        defaults_.setTracked(snapshotKey, DefaultsValue::Data(text.begin(), text.end()),
                             [&scheduler = scheduler_, self = std::weak_ptr<SettingsApplier*>(self_)](bool stored) {
                                 scheduler.post([self, stored] {
                                     if (const auto applier = self.lock()) (*applier)->snapshotSettled(stored);
                                 });
                             });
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
    return false;
}

void SettingsApplier::snapshotSettled(bool stored) {
    if (!waitingSnapshot_) return;
    auto taken = std::move(*waitingSnapshot_);
    waitingSnapshot_.reset();
    if (!stored) {
        Log(LogCategory::handySettings).error("The old settings could not be stored; nothing was applied");
        changed.emit();
        return;
    }
    snapshot_ = std::move(taken);
    if (staged_.empty()) {
        changed.emit();
        return;
    }
    isWriting_ = true;
    writeStaged();
}

void SettingsApplier::apply() {
    if (staged_.empty() || isWriting_ || isWaiting()) return;
    isWriting_ = true;
    if (!takeSnapshotIfNeeded()) {
        isWriting_ = false;
        if (isWaiting()) changed.emit();
        return;
    }
    writeStaged();
}

void SettingsApplier::writeStaged() {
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
    changed.emit();
}

void SettingsApplier::restoreSnapshot() {
    if (!snapshot_ || isWriting_ || isWaiting()) return;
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
