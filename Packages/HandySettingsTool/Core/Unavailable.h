#pragma once
#include "HandySettingsTool/Core/PreferencesStore.h"

// Stand-ins for a session that offers no preferences store: the tool then
// offers only what this desktop already does.

// A store that keeps nothing.
class NoPreferences final : public PreferencesStore {
public:
    bool stores(const PreferenceKey&) const override { return false; }
    std::optional<PreferenceValue> value(const PreferenceKey&) const override { return std::nullopt; }
    void set(const PreferenceValue&, const PreferenceKey&) override {}
    void remove(const PreferenceKey&) override {}
    void synchronize(const std::string&) override {}
};
