#pragma once
#include <optional>
#include <string>

#include "HandySettingsTool/Core/HandySetting.h"

// Other programs' preferences, as the settings applier reads and writes them.
// Reports no errors: a write the system refuses shows in the next read. On
// Linux SystemPreferences keeps the keys that have an equivalent in the
// desktop's own settings there, and no others; tests use FakePreferences.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    // Whether the key is kept here at all; a setting with a key that is not is
    // not offered.
    virtual bool stores(const PreferenceKey& key) const = 0;
    virtual std::optional<PreferenceValue> value(const PreferenceKey& key) const = 0;
    virtual void set(const PreferenceValue& value, const PreferenceKey& key) = 0;
    virtual void remove(const PreferenceKey& key) = 0;
    // Makes the domain's pending changes durable and visible to other processes.
    virtual void synchronize(const std::string& domain) = 0;
};
