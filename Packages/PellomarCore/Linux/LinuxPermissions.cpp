/*
 * Answers permission questions by probing three places. It checks the X server for XTEST and the
 * system bus for BlueZ. For automation, it checks the session bus for the D-Bus service that
 * serviceForBundleIdentifier maps a bundle identifier to.
 */
#include "PellomarCore/Linux/LinuxPermissions.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <cstdlib>

#include "PellomarCore/Linux/SystemBus.h"
#include "PellomarCore/Linux/X11Support.h"

LinuxPermissions::LinuxPermissions() = default;

const std::map<std::string, std::string>& LinuxPermissions::serviceForBundleIdentifier() {
    // Apart from the appearance case, only bundle identifiers listed here can ever report 0.
    static const std::map<std::string, std::string> table{
        {"com.apple.finder", "org.freedesktop.FileManager1"},
    };
    return table;
}

bool LinuxPermissions::isAccessibilityTrusted() const {
    xcb_connection_t* c = X11Support::connection();
    if (!c) return false;
    // Without an X connection, or when the server lacks XTEST, the answer is false.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_test_id);
    return ext && ext->present;
}

bool LinuxPermissions::isBluetoothAllowed() const {
    QDBusConnection bus = SystemBus::connection();
    if (!bus.isConnected() || !bus.interface()) return false;
    QDBusReply<bool> reply = bus.interface()->isServiceRegistered(QStringLiteral("org.bluez"));
    return reply.isValid() && reply.value();
}

std::int32_t LinuxPermissions::status(const std::string& bundleIdentifier, bool /*ask*/) {
    // Every case where the service is unknown, unreachable or absent returns this same value.
    constexpr std::int32_t notRunning = -600;
    // The desktop's appearance is a setting of the user's own that any of their
    // programs may change: there is no consent to ask for and no service to reach.
    if (bundleIdentifier == FinderAutomation::systemEventsBundleIdentifier) return 0;
    const auto& table = serviceForBundleIdentifier();
    auto it = table.find(bundleIdentifier);
    if (it == table.end()) return notRunning;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return notRunning;
    const QString service = QString::fromStdString(it->second);
    QDBusReply<bool> registered = bus.interface()->isServiceRegistered(service);
    // A running owner of the name answers at once; otherwise a service the bus could start on
    // demand also counts.
    if (registered.isValid() && registered.value()) return 0;
    // Asked of the bus daemon's own interface; an invalid reply counts as not running.
    QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    if (activatable.isValid() && activatable.value().contains(service)) return 0;
    return notRunning;
}
