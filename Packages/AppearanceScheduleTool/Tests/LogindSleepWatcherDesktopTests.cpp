#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

#include "PellomarCore/Linux/LogindSleepWatcher.h"

namespace {

QDBusMessage prepareForSleep(bool goingToSleep) {
    auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << goingToSleep;
    return signal;
}

// The session's bus stands in for the system bus, with a fake logind on it.
// Only the real name's owner may wake the program: the same signal from
// another connection is nobody's word. Nothing is subscribed to before
// someone listens.
TEST(LogindSleepWatcher, AWakeCountsOnlyFromLogind) {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(address.isEmpty()) << "needs the session's bus";
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);  // before the program first opens the system bus

    QDBusConnection logind = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake-logind"));
    QDBusConnection impostor = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("impostor"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    LogindSleepWatcher watcher;
    EXPECT_FALSE(watcher.isWatching()) << "the system bus is opened for the first listener only";
    int wakes = 0;
    Subscription counting = watcher.didWake.connect([&] { ++wakes; });
    ASSERT_TRUE(watcher.isWatching());

    ASSERT_TRUE(impostor.send(prepareForSleep(false)));
    impostor.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));  // a round trip: the bus has it
    ASSERT_TRUE(logind.send(prepareForSleep(true)));                             // going to sleep is no wake
    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakes > 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(wakes, 1);

    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

}  // namespace
