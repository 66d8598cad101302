#pragma once
#include <optional>
#include <string>

#include "HandySettingsTool/Core/HandySetting.h"

// Other programs' preferences, as the settings applier reads and writes them.
// Reports no errors: a write the system refuses shows in the next read. On
// Linux SystemPreferences keeps most domains in a typed file per domain and
// maps a few keys onto the desktop's own settings; tests use FakePreferences.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    virtual std::optional<PreferenceValue> value(const PreferenceKey& key) const = 0;
    virtual void set(const PreferenceValue& value, const PreferenceKey& key) = 0;
    virtual void remove(const PreferenceKey& key) = 0;
    // Makes the domain's pending changes durable and visible to other processes.
    virtual void synchronize(const std::string& domain) = 0;
};
