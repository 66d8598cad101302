#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HandySettingsTool/Core/DesktopSettings.h"
#include "HandySettingsTool/Core/DomainPreferences.h"
#include "HandySettingsTool/Core/PreferencesStore.h"

// The preferences of other programs on this desktop. The keys that have a real
// equivalent in the file manager's GSettings (DesktopSettings: folders first,
// hidden files, list view) are read and written there.
// A mapped key reads as absent while the user has not set it (the desktop's
// default applies), and removing it resets it. Every other key, and a mapped
// key whose schema is not installed, lives in the typed file-backed store of
// its domain (DomainPreferences under `domainsFolder`).
class SystemPreferences final : public PreferencesStore {
public:
    // The folder of the domain files: $XDG_CONFIG_HOME/org.pellomar.Kit/PreferenceDomains.
    static std::filesystem::path defaultDomainsFolder();

    explicit SystemPreferences(std::filesystem::path domainsFolder = defaultDomainsFolder());
    ~SystemPreferences() override;

    std::optional<PreferenceValue> value(const PreferenceKey& key) const override;
    void set(const PreferenceValue& value, const PreferenceKey& key) override;
    void remove(const PreferenceKey& key) override;
    void synchronize(const std::string& domain) override;

    // Whether the key is kept in the desktop's settings here (its schema is installed).
    bool isMapped(const PreferenceKey& key) const { return mapped(key) != nullptr; }

private:
    const DesktopSettings::Mapping* mapped(const PreferenceKey& key) const;
    std::vector<const DesktopSettings::Mapping*> available_;
    DomainPreferences files_;
};
