/*
 * Maps catalogue preferences onto GSettings keys and filters the catalogue for this desktop.
 * mappings() is a fixed table, and find() scans it for an exact key match. fit() classifies one
 * entry by its id and its first write. forThisDesktop() uses fit(), find() and the caller's Stores
 * check to drop entries, mark them already so, or trim their writes. command() renders the
 * remaining writes as gsettings commands.
 */
#include "HandySettingsTool/Core/DesktopSettings.h"

#include <algorithm>

namespace DesktopSettings {

const std::vector<Mapping>& mappings() {
    // Built once on first use, so the pointers find() returns stay valid for the rest of the
    // program. An empty texts list marks a flag setting; pairs mark a text setting.
    static const std::vector<Mapping> list = {
        {{"com.apple.finder", "_FXSortFoldersFirst"}, "org.gtk.gtk4.Settings.FileChooser", "sort-directories-first", {}},
        {{"org.gtk.Settings.FileChooser", "sort-directories-first"},
         "org.gtk.Settings.FileChooser",
         "sort-directories-first",
         {}},
        {{"com.apple.finder", "AppleShowAllFiles"}, "org.gtk.gtk4.Settings.FileChooser", "show-hidden", {}},
        {{"com.apple.finder", "FXPreferredViewStyle"},
         "org.gnome.nautilus.preferences",
         "default-folder-viewer",
         {{"Nlsv", "list-view"}, {"icnv", "icon-view"}}},
    };
    return list;
}

const Mapping* find(const PreferenceKey& key) {
    for (const auto& m : mappings()) {
        if (m.key == key) return &m;
    }
    return nullptr;
}

Fit fit(const HandySetting& setting, const Stores& stores) {
    // These ids are matched before any write is looked at, so they count as already so even if
    // their writes have a mapping.
    static const std::vector<std::string> alreadySo = {"extensions", "pathBar", "newWindowHome"};
    if (std::find(alreadySo.begin(), alreadySo.end(), setting.id) != alreadySo.end()) return Fit::alreadySo;
    if (setting.writes.empty()) return Fit::notOffered;
    const auto& first = setting.writes.front().key;
    // Only the first write decides. For example, foldersFirst's first write is
    // com.apple.finder/_FXSortFoldersFirst; it maps to the GTK 4 schema, and if stores says that
    // schema is installed the entry changes.
    return find(first) && stores(first) ? Fit::changes : Fit::notOffered;
}

std::vector<HandySetting> forThisDesktop(std::vector<HandySetting> all, const Stores& stores) {
    std::vector<HandySetting> offered;
    for (auto& setting : all) {
        const Fit f = fit(setting, stores);
        if (f == Fit::notOffered) continue;
        if (f == Fit::alreadySo) {
            // After clearing, the erase_if below has nothing left to remove.
            setting.writes.clear();
            setting.alreadySo = true;
        }
        // Later writes survive only if they map and their schema is installed. For example,
        // foldersFirst on a desktop without the GTK 3 schema keeps only its first write.
        std::erase_if(setting.writes,
                      [&stores](const HandySetting::Write& write) { return !find(write.key) || !stores(write.key); });
        setting.restartsFinder = false;
        offered.push_back(std::move(setting));
    }
    return offered;
}

std::optional<std::string> command(const HandySetting& setting) {
    std::string text;
    for (const auto& write : setting.writes) {
        const Mapping* m = find(write.key);
        if (!m) return std::nullopt;
        std::string value;
        if (const bool* b = write.value.asBool()) {
            // A flag aimed at a text mapping has no command.
            if (!m->texts.empty()) return std::nullopt;
            value = *b ? "true" : "false";
        } else {
            // There is no break, so the last matching pair wins. For example, "Nlsv" becomes
            // 'list-view', giving "gsettings set org.gnome.nautilus.preferences
            // default-folder-viewer 'list-view'".
            for (const auto& [ours, theirs] : m->texts) {
                if (ours == *write.value.asString()) value = "'" + theirs + "'";
            }
            if (value.empty()) return std::nullopt;
        }
        if (!text.empty()) text += "; ";
        text += std::string("gsettings set ") + m->schema + " " + m->settingsKey + " " + value;
    }
    // A setting with no writes, such as one marked already so, yields no command.
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace DesktopSettings
