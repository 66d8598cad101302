#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

#include "NewFileTool/Core/CrossProcessNotifier.h"
#include "NewFileTool/Core/CrossProcessObservers.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/ReconnectingBus.h"

// Notifications between the program and its file-manager extension over the
// user's D-Bus session bus.
//
// Wire format (the extension, written with GDBus, posts and receives the same):
//   one broadcast signal, no destination
//     path       "/org/pellomar/Kit"
//     interface  "org.pellomar.Kit.Notifications"
//     member     "Posted"
//     arguments  one string ("s"): the notification name, at most 255 bytes,
//                for example "org.pellomar.Kit.finderRequest"
//   Equivalent by hand:
//     dbus-send --session --type=signal /org/pellomar/Kit org.pellomar.Kit.Notifications.Posted
//         string:org.pellomar.Kit.pong
//
// A receiver takes a signal only when the bus daemon says that its sender runs
// as the same user as this process (GetConnectionUnixUser); when the bus cannot
// tell (the sender is gone already, say) the signal is dropped. Anything else on
// that member (other argument types, long names) is dropped too.
//
// Create it on the main thread: handlers run on the thread the object lives in.
// Destroying it takes its subscription down, which waits on Qt's bus thread;
// a program may instead keep it to its end, when the bus drops it anyway.
// Without a session bus nothing is delivered or sent, and the log says so once
// per process; requests are then still found by the drain at start.
//
// The loss of the bus (its daemon killed or restarted) is noticed at once,
// through the connection's local "Disconnected" signal: isConnected() turns
// false and connectionChanged rings. While there is no bus, the notifier tries
// to connect again, first after firstRetry and then at doubling intervals of
// at most lastRetry; once connected it subscribes again and rings
// connectionChanged. While connected it keeps no timer.
class SessionBusNotifier final : public QObject, public CrossProcessNotifier {
    Q_OBJECT
public:
    static constexpr const char* path = "/org/pellomar/Kit";
    static constexpr const char* interface = "org.pellomar.Kit.Notifications";
    static constexpr const char* member = "Posted";
    static constexpr int maxNameLength = 255;
    static constexpr int firstRetryMs = 1000;
    static constexpr int lastRetryMs = 30000;

    // The bus is taken, and the signal subscribed to, at the first use:
    // the first observer, the first post or isConnected.
    explicit SessionBusNotifier(ReconnectingBus bus = ReconnectingBus::session(), QObject* parent = nullptr);
    explicit SessionBusNotifier(QDBusConnection connection, QObject* parent = nullptr);
    ~SessionBusNotifier() override;

    // False when there is no bus to talk over.
    bool isConnected() override;

    void post(const std::string& name) override;
    ObserverID addObserver(const std::string& name, Handler handler) override;
    void removeObserver(ObserverID id) override;

private Q_SLOTS:
    void onPosted(const QString& name, const QDBusMessage& message);
    void onDisconnected();

private:
    bool subscribe();
    void retryLater();
    bool isSameUser(const QString& sender);

    ReconnectingBus bus_;
    std::optional<bool> connected_;  // once subscribed or refused
    QTimer retry_;
    int retryMs_ = firstRetryMs;
    CrossProcessObservers observers_;
    QSet<QString> trustedSenders_;  // unique names are never reused on a bus
    Log log_{LogCategory::newFile};
};
