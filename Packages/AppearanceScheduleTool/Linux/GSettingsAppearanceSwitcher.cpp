#include "AppearanceScheduleTool/Linux/GSettingsAppearanceSwitcher.h"

#include <gio/gio.h>

#include <memory>

#include "AppearanceScheduleTool/Linux/GSettingsSchemas.h"

namespace {

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsPtr = std::unique_ptr<GSettings, GObjectDeleter>;

struct VariantDeleter {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

// A fresh settings object for each use: GSettings objects belong to the thread
// that made them, and the switcher is read on the main thread and written on
// a worker.
SettingsPtr openSettings() {
    return SettingsPtr(g_settings_new(GSettingsAppearanceSwitcher::schemaId));
}

}  // namespace

GSettingsAppearanceSwitcher::GSettingsAppearanceSwitcher() = default;

// Read on the main thread and on the worker that writes: looked up once, by whichever comes first.
bool GSettingsAppearanceSwitcher::hasSchema() const {
    std::call_once(lookedUp_, [this] { hasSchema_ = GSettingsSchemas::hasKey(schemaId, key); });
    return hasSchema_;
}

std::optional<std::string> GSettingsAppearanceSwitcher::colorScheme() const {
    if (!hasSchema()) return std::nullopt;
    auto settings = openSettings();
    gchar* value = g_settings_get_string(settings.get(), key);
    std::string result = value ? value : "";
    g_free(value);
    return result;
}

bool GSettingsAppearanceSwitcher::isDark() const {
    if (hasSchema()) return colorScheme() == "prefer-dark";
    return portalColorScheme() == 1u;
}

std::int32_t GSettingsAppearanceSwitcher::setDark(bool dark, std::string&) {
    if (!hasSchema()) return noSchema;
    // The settings object tells of changes in the main context that is its
    // thread's default when it is made: one of this call's own, which the
    // wait below runs, so no other loop is touched from this worker thread.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    const std::int32_t result = writeAndConfirm(dark ? "prefer-dark" : "default", context);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return result;
}

std::int32_t GSettingsAppearanceSwitcher::writeAndConfirm(const char* value, GMainContext* context) const {
    auto settings = openSettings();
    auto readsBack = [&] {
        gchar* now = g_settings_get_string(settings.get(), key);
        const bool same = g_strcmp0(now, value) == 0;
        g_free(now);
        return same;
    };
    // Subscribed before the write, so no change can pass unseen.
    g_signal_connect(settings.get(), "changed::color-scheme", G_CALLBACK(+[](GSettings*, gchar*, gpointer) {}), nullptr);
    if (!g_settings_is_writable(settings.get(), key) || !g_settings_set_string(settings.get(), key, value)) {
        return notWritable;
    }
    g_settings_sync();
    if (readsBack()) return 0;
    // The settings service may tell of the stored value after the write has
    // been handed over: wait for its change, up to a limit, and read again
    // after each one.
    bool timedOut = false;
    GSource* limit = g_timeout_source_new(static_cast<guint>(readBackLimit.count()));
    g_source_set_callback(
        limit,
        +[](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return gboolean(G_SOURCE_REMOVE);
        },
        &timedOut, nullptr);
    g_source_attach(limit, context);
    bool confirmed = false;
    while (!timedOut && !confirmed) {
        g_main_context_iteration(context, TRUE);
        confirmed = readsBack();
    }
    g_source_destroy(limit);
    g_source_unref(limit);
    return confirmed ? 0 : notSynced;
}

std::optional<unsigned> GSettingsAppearanceSwitcher::portalColorScheme() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::unique_ptr<GDBusConnection, GObjectDeleter> busOwner(bus);
    constexpr int timeoutMs = 500;  // the main thread waits: a portal that hangs must not hold it long
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "Read",
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return std::nullopt;
    }
    VariantPtr replyOwner(reply);
    // Read wraps the value in one more variant than its successor ReadOne does.
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    VariantPtr valueOwner(value);
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        valueOwner.reset(inner);
        value = inner;
    }
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::nullopt;
    return g_variant_get_uint32(value);
}
