#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HandySettingsTool/Core/HandySetting.h"

// The preferences that have a real equivalent in this desktop's settings
// (GSettings, read by the file manager), and how values translate.
namespace DesktopSettings {
struct Mapping {
    PreferenceKey key;
    const char* schema;
    const char* settingsKey;
    // For a text preference: pairs of our text and the desktop's text.
    std::vector<std::pair<std::string, std::string>> texts;
};

const std::vector<Mapping>& mappings();
const Mapping* find(const PreferenceKey& key);

// The terminal command that makes the same change in the desktop's settings
// ("gsettings set ..." per write, joined by "; "); none when a write of the
// setting has no equivalent here.
std::optional<std::string> command(const HandySetting& setting);
}  // namespace DesktopSettings
