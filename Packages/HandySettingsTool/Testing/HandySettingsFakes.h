#pragma once
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HandySettingsTool/Core/PreferencesStore.h"

// Other programs' preferences in memory, with a record of what was done. Keeps
// every key unless `kept` says otherwise; `duringSet` runs inside each set (to
// call back into the applier).
class FakePreferences final : public PreferencesStore {
public:
    std::map<PreferenceKey, PreferenceValue> values;
    std::vector<std::string> calls;  // "set domain key", "remove domain key", "sync domain"
    std::multiset<std::string> synchronized;
    std::function<bool(const PreferenceKey&)> kept;
    std::function<void()> duringSet;

    bool stores(const PreferenceKey& key) const override { return !kept || kept(key); }
    std::optional<PreferenceValue> value(const PreferenceKey& key) const override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void set(const PreferenceValue& value, const PreferenceKey& key) override {
        calls.push_back("set " + key.domain + " " + key.key);
        values.insert_or_assign(key, value);
        if (duringSet) duringSet();
    }
    void remove(const PreferenceKey& key) override {
        calls.push_back("remove " + key.domain + " " + key.key);
        values.erase(key);
    }
    void synchronize(const std::string& domain) override {
        calls.push_back("sync " + domain);
        synchronized.insert(domain);
    }
};
