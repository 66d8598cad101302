/*
 * Subscribes to logind's PrepareForSleep on the system bus only once someone listens, and turns
 * its false edge into didWake.
 */
#include "PellomarCore/Linux/LogindSleepWatcher.h"

#include "PellomarCore/Linux/SystemBus.h"

LogindSleepWatcher::LogindSleepWatcher(QObject* parent) : QObject(parent) {
    onFirstListener([this] { watch(); });
}

void LogindSleepWatcher::watch() {
    QDBusConnection bus = SystemBus::connection();
    if (!bus.isConnected()) return;
    // watching_ keeps connect's result, so a failed subscription stays visible as false.
    watching_ = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                            SLOT(prepareForSleep(bool)));
}

void LogindSleepWatcher::prepareForSleep(bool goingToSleep) {
    // The true edge, announcing sleep, is ignored.
    if (!goingToSleep) didWake.emit();
}
