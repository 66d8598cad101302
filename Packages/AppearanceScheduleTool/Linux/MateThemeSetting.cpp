/*
 * Reads and writes MATE's gtk-theme key through GSettings after a once-only schema check, opening
 * a new settings object for each call; GtkThemes answers whether a theme is installed.
 */
#include "AppearanceScheduleTool/Linux/MateThemeSetting.h"

#include <gio/gio.h>

#include <memory>

#include "AppearanceScheduleTool/Linux/GSettingsSchemas.h"
#include "AppearanceScheduleTool/Linux/GtkThemes.h"

namespace {
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
}  // namespace

bool MateThemeSetting::hasSchema() const {
    // Runs the lookup once, even when the main thread and the writer ask at the same time.
    std::call_once(lookedUp_, [this] { hasSchema_ = GSettingsSchemas::hasKey(schemaId, key); });
    return hasSchema_;
}

std::optional<std::string> MateThemeSetting::theme() const {
    if (!hasSchema()) return std::nullopt;
    std::unique_ptr<GSettings, Unref> settings(g_settings_new(schemaId));
    gchar* value = g_settings_get_string(settings.get(), key);
    // A null string from GSettings reads as empty, not as unreached.
    std::string result = value ? value : "";
    g_free(value);
    return result;
}

bool MateThemeSetting::setTheme(const std::string& name) {
    if (!hasSchema()) return false;
    // Made on this thread and used only here: GSettings objects belong to their thread.
    std::unique_ptr<GSettings, Unref> settings(g_settings_new(schemaId));
    if (!g_settings_is_writable(settings.get(), key) || !g_settings_set_string(settings.get(), key, name.c_str())) {
        return false;
    }
    // True means the value was handed over and synced; it is not read back.
    g_settings_sync();
    return true;
}

bool MateThemeSetting::isInstalled(const std::string& name) const {
    return GtkThemes::isInstalled(name);
}
