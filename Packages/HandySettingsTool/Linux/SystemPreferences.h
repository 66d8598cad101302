#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "HandySettingsTool/Core/DesktopSettings.h"
#include "HandySettingsTool/Core/PreferencesStore.h"

// The preferences of other programs on this desktop: the keys that have a real
// equivalent in the file manager's GSettings (DesktopSettings: folders first,
// hidden files, list view), read and written there, where the file manager
// takes a change while it runs. A key reads as absent while the user has not
// set it (the desktop's default applies), and removing it resets it, so a
// value put back is exactly the former one. Keys without an equivalent, or
// whose schema is not installed, are not kept: they read as absent and writes
// to them are dropped. Making one touches nothing: the schemas are looked up
// at the first question, and GIO's settings start only then.
class SystemPreferences final : public PreferencesStore {
public:
    SystemPreferences();
    ~SystemPreferences() override;

    bool stores(const PreferenceKey& key) const override { return mapped(key) != nullptr; }
    std::optional<PreferenceValue> value(const PreferenceKey& key) const override;
    void set(const PreferenceValue& value, const PreferenceKey& key) override;
    void remove(const PreferenceKey& key) override;
    void synchronize(const std::string& domain) override;

private:
    const DesktopSettings::Mapping* mapped(const PreferenceKey& key) const;
    const std::vector<const DesktopSettings::Mapping*>& available() const;
    mutable std::once_flag lookedUp_;
    mutable std::vector<const DesktopSettings::Mapping*> available_;
};
