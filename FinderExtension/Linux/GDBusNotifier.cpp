/*
 * Carries notifications between processes as "Posted" signals on the session bus. The constructor
 * subscribes onSignal to that signal from any sender. onSignal checks the argument and hands it to
 * received. received delivers at once for a sender already trusted; otherwise it asks the bus
 * daemon, without blocking, which user the sender runs as. onUser remembers the sender and
 * delivers only when that user is this process's. One cancellable, created with the object, lets
 * the destructor stop every question still under way.
 */
#include "FinderExtension/Linux/GDBusNotifier.h"

#include <unistd.h>

#include <cstring>
#include <memory>

namespace {
// What an answer of the bus daemon needs to find its way back.
struct PendingCheck {
    // Heap-allocated in received; onUser takes ownership and frees it on every path, cancellation
    // included.
    GDBusNotifier* notifier;
    std::string sender;
    std::string name;
};
}  // namespace

GDBusNotifier::GDBusNotifier(GDBusConnection* connection)
    : connection_(connection ? G_DBUS_CONNECTION(g_object_ref(connection)) : nullptr), cancellable_(g_cancellable_new()) {
    if (!connection_) {
        log_.error("No session bus: the program's notifications are neither sent nor received");
        return;
    }
    // A null sender matches signals from every process; trust is decided per sender in received.
    subscription_ = g_dbus_connection_signal_subscribe(connection_, nullptr, interface, member, path, nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, &GDBusNotifier::onSignal, this, nullptr);
}

GDBusNotifier::~GDBusNotifier() {
    // Answers still under way find the cancelled flag and leave this object alone.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (connection_) {
        g_dbus_connection_signal_unsubscribe(connection_, subscription_);
        g_object_unref(connection_);
    }
}

void GDBusNotifier::post(const std::string& name) {
    // Names are refused on the same rules onSignal applies, non-empty, at most 255 bytes and valid
    // UTF-8, so a posted name can also be received; a null destination broadcasts it.
    if (!connection_ || name.empty() || name.size() > maxNameLength || !g_utf8_validate(name.data(), -1, nullptr)) return;
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(connection_, nullptr, path, interface, member, g_variant_new("(s)", name.c_str()),
                                       &error)) {
        log_.error("Could not post %s: %s", name, error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

CrossProcessNotifier::ObserverID GDBusNotifier::addObserver(const std::string& name, Handler handler) {
    return observers_.add(name, std::move(handler));
}

void GDBusNotifier::removeObserver(ObserverID id) {
    observers_.remove(id);
}

void GDBusNotifier::onSignal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, gpointer self) {
    // A signal without a sender or with any argument other than one string is dropped.
    if (!sender || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) return;
    const gchar* name = nullptr;
    // "&s" borrows the string from parameters instead of copying it, so it is valid only during
    // this call.
    g_variant_get(parameters, "(&s)", &name);
    if (!name || std::strlen(name) > maxNameLength) return;
    try {
        static_cast<GDBusNotifier*>(self)->received(sender, name);
    } catch (...) {
        // Nothing may escape into the file manager's main loop.
    }
}

void GDBusNotifier::received(const std::string& sender, const std::string& name) {
    // Several signals from a new sender before its answer arrives each start their own question.
    if (trustedSenders_.count(sender)) {
        observers_.deliver(name);
        return;
    }
    g_dbus_connection_call(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixUser", g_variant_new("(s)", sender.c_str()), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, &GDBusNotifier::onUser,
                           new PendingCheck{this, sender, name});
}

void GDBusNotifier::onUser(GObject* source, GAsyncResult* result, gpointer data) {
    // Owning the check at once frees it on every return below.
    std::unique_ptr<PendingCheck> check(static_cast<PendingCheck*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // Cancelled (the notifier is gone) or the sender left: drop the signal.
        g_clear_error(&error);
        return;
    }
    guint32 uid = 0;
    g_variant_get(reply, "(u)", &uid);
    g_variant_unref(reply);
    // A sender of another user is not remembered, so its next signal is asked about again.
    if (uid != ::getuid()) return;
    try {
        // The sender is trusted before delivery, so a signal that a handler posts back from the
        // same sender is delivered at once.
        check->notifier->trustedSenders_.insert(check->sender);
        check->notifier->observers_.deliver(check->name);
    } catch (...) {
    }
}
