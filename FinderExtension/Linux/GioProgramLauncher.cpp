/*
 * Starts the main program unless its well-known bus name already has an owner. launchIfNotRunning
 * asks the bus daemon NameHasOwner without blocking, and onOwner launches when the answer is no.
 * Without a connection it launches at once. launch tries the desktop entry first, then the
 * fallback program file, and logs when neither exists.
 */
#include "FinderExtension/Linux/GioProgramLauncher.h"

#include <gio/gdesktopappinfo.h>

GioProgramLauncher::GioProgramLauncher(GDBusConnection* connection, std::string busName, std::string desktopEntryID,
                                       std::string fallbackProgram)
    : connection_(connection ? G_DBUS_CONNECTION(g_object_ref(connection)) : nullptr),
      cancellable_(g_cancellable_new()),
      busName_(std::move(busName)),
      desktopEntryID_(std::move(desktopEntryID)),
      fallbackProgram_(std::move(fallbackProgram)) {}

GioProgramLauncher::~GioProgramLauncher() {
    // Cancelling makes a pending onOwner get an error instead of using this destroyed launcher.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (connection_) g_object_unref(connection_);
}

void GioProgramLauncher::launchIfNotRunning() {
    // With no bus to ask, the program is started anyway.
    if (!connection_) return launch();
    g_dbus_connection_call(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", busName_.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
                           cancellable_, &GioProgramLauncher::onOwner, this);
}

void GioProgramLauncher::onOwner(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // Cancelled: the launcher is gone. Any other failure: the bus cannot tell,
        // and the request waits in the queue for the program's next start.
        g_clear_error(&error);
        return;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    // An owned name means the program runs and will handle the queued request itself.
    if (!owned) static_cast<GioProgramLauncher*>(self)->launch();
}

void GioProgramLauncher::launch() {
    GError* error = nullptr;
    // Null when the desktop knows no entry of that ID, which sends control to the fallback
    // program.
    if (GDesktopAppInfo* info = g_desktop_app_info_new(desktopEntryID_.c_str())) {
        g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
        g_object_unref(info);
    } else if (!fallbackProgram_.empty() && g_file_test(fallbackProgram_.c_str(), G_FILE_TEST_IS_EXECUTABLE)) {
        // An argument list of one: the program's own path, never through a shell.
        gchar* argv[] = {fallbackProgram_.data(), nullptr};
        g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
    } else {
        log_.error("Could not start the program: no desktop entry %s and no program at %s", desktopEntryID_, fallbackProgram_);
        return;
    }
    // Either launch path may have set the error; both are reported the same way.
    if (error) {
        log_.error("Could not start the program: %s", error->message);
        g_clear_error(&error);
    }
}
