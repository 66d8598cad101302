#include "AppearanceScheduleTool/Linux/XfconfThemeSetting.h"

#include <gio/gio.h>

#include <memory>

#include "AppearanceScheduleTool/Linux/GtkThemes.h"

namespace {

constexpr const char* service = "org.xfce.Xfconf";
constexpr const char* path = "/org/xfce/Xfconf";
constexpr const char* interface = "org.xfce.Xfconf";
// The main thread reads: a service that hangs must not hold it long. The first
// call may start xfconf's service, which takes well under this.
constexpr int timeoutMs = 1500;

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

// One call to xfconf's service; null with `notFound` set when it answered
// that the property does not exist, null alone when it did not answer.
GVariant* call(const char* method, GVariant* arguments, const GVariantType* replyType, bool* notFound = nullptr) {
    GError* error = nullptr;
    std::unique_ptr<GDBusConnection, Unref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        g_variant_unref(g_variant_ref_sink(arguments));
        g_clear_error(&error);
        return nullptr;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), service, path, interface, method, arguments, replyType,
                                                  G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
    if (!reply && notFound && error) {
        gchar* name = g_dbus_error_get_remote_error(error);
        *notFound = g_strcmp0(name, "org.xfce.Xfconf.Error.PropertyNotFound") == 0;
        g_free(name);
    }
    g_clear_error(&error);
    return reply;
}

}  // namespace

std::optional<std::string> XfconfThemeSetting::theme() const {
    bool notFound = false;
    std::unique_ptr<GVariant, Unref> reply(
        call("GetProperty", g_variant_new("(ss)", channel, property), G_VARIANT_TYPE("(v)"), &notFound));
    if (!reply) {
        if (notFound) return std::string("Adwaita");
        return std::nullopt;
    }
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    std::unique_ptr<GVariant, Unref> valueOwner(value);
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return std::nullopt;
    return std::string(g_variant_get_string(value, nullptr));
}

bool XfconfThemeSetting::setTheme(const std::string& name) {
    std::unique_ptr<GVariant, Unref> reply(
        call("SetProperty", g_variant_new("(ssv)", channel, property, g_variant_new_string(name.c_str())), G_VARIANT_TYPE("()")));
    return reply && theme() == name;
}

bool XfconfThemeSetting::isInstalled(const std::string& name) const {
    return GtkThemes::isInstalled(name);
}
