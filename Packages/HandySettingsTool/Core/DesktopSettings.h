#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HandySettingsTool/Core/HandySetting.h"

// The catalogue as this desktop has it: the preferences that have a real
// equivalent in the desktop's settings (GSettings, read live by the file
// manager), how values translate, and which entries are already how the file
// manager behaves.
namespace DesktopSettings {
// What one catalogue entry is here.
enum class Fit {
    changes,    // the first write has a desktop setting that is installed here
    alreadySo,  // the file manager always behaves so (extensions, path bar, new windows at home)
    notOffered  // nothing on this desktop does it
};
// `stores` tells whether this desktop keeps a key (its schema is installed).
using Stores = std::function<bool(const PreferenceKey&)>;

Fit fit(const HandySetting& setting, const Stores& stores);
// The entries in catalogue order without those not offered; an entry that is
// already so loses its writes and is marked so. An entry's later writes carry
// it to more programs (GTK 3's file chooser beside GTK 4's) and are kept only
// where this desktop has their setting. No entry restarts the file
// manager: its settings apply while it runs.
std::vector<HandySetting> forThisDesktop(std::vector<HandySetting> all, const Stores& stores);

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
