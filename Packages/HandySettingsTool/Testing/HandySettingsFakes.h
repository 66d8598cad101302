#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HandySettingsTool/Core/PreferencesStore.h"
#include "NewFileTool/Core/FinderRestarter.h"

// Other programs' preferences in memory, with a record of what was done.
class FakePreferences final : public PreferencesStore {
public:
    std::map<PreferenceKey, PreferenceValue> values;
    std::vector<std::string> calls;  // "set domain key", "remove domain key", "sync domain"
    std::multiset<std::string> synchronized;

    std::optional<PreferenceValue> value(const PreferenceKey& key) const override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void set(const PreferenceValue& value, const PreferenceKey& key) override {
        calls.push_back("set " + key.domain + " " + key.key);
        values.insert_or_assign(key, value);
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

// Counts restarts; `during` runs inside each one (to call back into the applier).
class FakeFinderRestarter final : public FinderRestarter {
public:
    int restarts = 0;
    std::function<void()> during;
    void restart(std::function<void(bool)> done) override {
        ++restarts;
        if (during) during();
        if (done) done(true);
    }
};
