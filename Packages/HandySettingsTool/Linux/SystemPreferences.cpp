/*
 * Backs the preferences store with the desktop's GSettings. The mappings whose schema and key are
 * installed are found once, on first use, and every lookup searches only those. Reads and writes
 * open a fresh settings object for the key's mapping, which the deleters release when the call
 * returns. Only the user's own value is read, so an unset key reads as absent and removing it
 * resets it. Texts are translated between our form and the desktop's through the mapping's pairs.
 */
#include "HandySettingsTool/Linux/SystemPreferences.h"

#include <gio/gio.h>

#include <memory>

namespace {

struct SettingsDeleter {
    void operator()(GSettings* settings) const { g_object_unref(settings); }
};
using SettingsPtr = std::unique_ptr<GSettings, SettingsDeleter>;

struct VariantDeleter {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

bool schemaHasKey(const char* schemaId, const char* key) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not owned
    if (!source) return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema) return false;
    const bool has = g_settings_schema_has_key(schema, key);
    g_settings_schema_unref(schema);
    return has;
}

SettingsPtr open(const DesktopSettings::Mapping& m) {
    return SettingsPtr(g_settings_new(m.schema));
}

}  // namespace

SystemPreferences::SystemPreferences() = default;

const std::vector<const DesktopSettings::Mapping*>& SystemPreferences::available() const {
    // call_once builds the list at most once, even when first asked from several threads; later
    // calls return the same list.
    std::call_once(lookedUp_, [this] {
        for (const auto& m : DesktopSettings::mappings()) {
            if (schemaHasKey(m.schema, m.settingsKey)) available_.push_back(&m);
        }
    });
    return available_;
}

SystemPreferences::~SystemPreferences() = default;

const DesktopSettings::Mapping* SystemPreferences::mapped(const PreferenceKey& key) const {
    for (const auto* m : available()) {
        if (m->key == key) return m;
    }
    return nullptr;
}

std::optional<PreferenceValue> SystemPreferences::value(const PreferenceKey& key) const {
    const auto* m = mapped(key);
    if (!m) return std::nullopt;
    auto settings = open(*m);
    // This is null while the user has not set the key, so the desktop default reads as absent
    // rather than as a value.
    VariantPtr user(g_settings_get_user_value(settings.get(), m->settingsKey));
    if (!user) return std::nullopt;
    if (g_variant_is_of_type(user.get(), G_VARIANT_TYPE_BOOLEAN)) {
        return PreferenceValue::flag(g_variant_get_boolean(user.get()) != FALSE);
    }
    if (g_variant_is_of_type(user.get(), G_VARIANT_TYPE_STRING)) {
        const std::string text = g_variant_get_string(user.get(), nullptr);
        // A desktop string with no pair in the mapping falls through to absent.
        for (const auto& [ours, theirs] : m->texts) {
            if (theirs == text) return PreferenceValue::text(ours);
        }
    }
    return std::nullopt;  // a value with no form of ours
}

void SystemPreferences::set(const PreferenceValue& value, const PreferenceKey& key) {
    const auto* m = mapped(key);
    if (!m) return;
    auto settings = open(*m);
    // A write to a key that is not writable is dropped without notice.
    if (!g_settings_is_writable(settings.get(), m->settingsKey)) return;
    if (const bool* b = value.asBool()) {
        // A flag is written only to mappings without text pairs; a flag for a text-mapped key is
        // dropped.
        if (m->texts.empty()) g_settings_set_boolean(settings.get(), m->settingsKey, *b);
        return;
    }
    for (const auto& [ours, theirs] : m->texts) {
        if (ours == *value.asString()) {
            g_settings_set_string(settings.get(), m->settingsKey, theirs.c_str());
            return;
        }
    }
    // A text the desktop has no setting for is refused; the next read shows it.
}

void SystemPreferences::remove(const PreferenceKey& key) {
    const auto* m = mapped(key);
    if (!m) return;
    auto settings = open(*m);
    g_settings_reset(settings.get(), m->settingsKey);
}

void SystemPreferences::synchronize(const std::string&) {
    // g_settings_sync flushes pending writes for all schemas, so the domain is not needed.
    g_settings_sync();
}
