#pragma once
#include <gio/gio.h>

#include <set>
#include <string>

#include "NewFileTool/Core/CrossProcessNotifier.h"
#include "NewFileTool/Core/CrossProcessObservers.h"
#include "PellomarCore/Core/Log.h"

// Notifications between the extension and the main program over the session
// bus, written with GDBus for the file manager's process (which must not load
// Qt). The wire format is the program's own (SessionBusNotifier): one broadcast
// signal "Posted" on "/org/pellomar/Kit", interface
// "org.pellomar.Kit.Notifications", with the notification name as its one
// string argument of at most 255 bytes.
//
// A signal is delivered only once the bus daemon has said that its sender runs
// as this process's user; the answer is asked without blocking and remembered
// per sender. Everything runs on the main context of the thread that made the
// object. Without a connection nothing is sent or delivered.
class GDBusNotifier final : public CrossProcessNotifier {
public:
    static constexpr const char* path = "/org/pellomar/Kit";
    static constexpr const char* interface = "org.pellomar.Kit.Notifications";
    static constexpr const char* member = "Posted";
    static constexpr std::size_t maxNameLength = 255;

    // Takes a reference on `connection`, which may be null.
    explicit GDBusNotifier(GDBusConnection* connection);
    ~GDBusNotifier() override;
    GDBusNotifier(const GDBusNotifier&) = delete;
    GDBusNotifier& operator=(const GDBusNotifier&) = delete;

    void post(const std::string& name) override;
    ObserverID addObserver(const std::string& name, Handler handler) override;
    void removeObserver(ObserverID id) override;

private:
    static void onSignal(GDBusConnection* connection, const gchar* sender, const gchar* objectPath, const gchar* interfaceName,
                         const gchar* signalName, GVariant* parameters, gpointer self);
    static void onUser(GObject* source, GAsyncResult* result, gpointer data);
    void received(const std::string& sender, const std::string& name);

    GDBusConnection* connection_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    guint subscription_ = 0;
    CrossProcessObservers observers_;
    std::set<std::string> trustedSenders_;  // unique names are never reused on a bus
    Log log_{LogCategory::finderExtension};
};
