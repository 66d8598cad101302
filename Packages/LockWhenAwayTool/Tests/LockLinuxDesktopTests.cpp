// The Linux adapters against stand-in services on the test desktop's session
// bus: python3-dbusmock's logind (sessions with Lock and LockedHint) stands in
// for the system bus, and names taken by the test stand for BlueZ.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QTest>

#include "LockWhenAwayTool/Linux/BlueZAuthorization.h"
#include "LockWhenAwayTool/Linux/LogindScreenLocker.h"

namespace {
const QString login1 = QStringLiteral("org.freedesktop.login1");

// logind from python3-dbusmock with one session, "c7", of the test's user.
class FakeLogind {
public:
    FakeLogind() {
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), QStringLiteral("-t"),
                        QStringLiteral("logind")});
        process_.waitForStarted();
        up_ =
            QTest::qWaitFor([] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(login1).value(); }, 15000);
        if (!up_) return;
        auto add = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                                  QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddSession"));
        add << QStringLiteral("c7") << QStringLiteral("seat0") << 1000u << QStringLiteral("tester") << true;
        up_ = QDBusConnection::sessionBus().call(add).type() == QDBusMessage::ReplyMessage;
    }
    ~FakeLogind() {
        process_.kill();
        process_.waitForFinished();
    }
    bool isUp() const { return up_; }
    // What the desktop's locker does once the session is locked.
    void setLockedHint(bool locked) {
        auto call =
            QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1/session/c7"),
                                           QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetLockedHint"));
        call << locked;
        QDBusConnection::sessionBus().call(call);
    }

private:
    QProcess process_;
    bool up_ = false;
};

// Counts the Lock signals logind sends to the session's locker.
class LockSignals : public QObject {
    Q_OBJECT
public:
    int count = 0;
public Q_SLOTS:
    void lock() { ++count; }
};

TEST(LogindScreenLocker, LocksOurSessionAndFollowsItsLockedHint) {
    FakeLogind logind;
    ASSERT_TRUE(logind.isUp());
    qputenv("XDG_SESSION_ID", "c7");
    QDBusConnection bus = QDBusConnection::sessionBus();
    LockSignals signals;
    ASSERT_TRUE(bus.connect(login1, QStringLiteral("/org/freedesktop/login1/session/c7"),
                            QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"), &signals, SLOT(lock())));

    LogindScreenLocker locker(bus, bus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return locker.hasLockFunction(); }, 5000));
    EXPECT_EQ(locker.sessionPath(), "/org/freedesktop/login1/session/c7");
    EXPECT_FALSE(locker.isLockedOrAsleep());

    std::optional<ScreenLocker::Result> result;
    locker.lock([&](ScreenLocker::Result r) { result = r; });
    EXPECT_FALSE(result) << "the answer comes later, never from inside lock()";
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_TRUE(result->ok) << result->error;
    EXPECT_TRUE(QTest::qWaitFor([&] { return signals.count == 1; }, 5000));

    logind.setLockedHint(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return locker.isLockedOrAsleep(); }, 5000));
    logind.setLockedHint(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !locker.isLockedOrAsleep(); }, 5000));
    qunsetenv("XDG_SESSION_ID");
}

TEST(LogindScreenLocker, WithNothingToLockTheRequestFails) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_FALSE(bus.interface()->isServiceRegistered(login1).value());
    qputenv("XDG_SESSION_ID", "c7");
    LogindScreenLocker locker(bus, bus);
    QTest::qWait(200);
    EXPECT_FALSE(locker.hasLockFunction());
    std::optional<ScreenLocker::Result> result;
    locker.lock([&](ScreenLocker::Result r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_FALSE(result->ok);
    EXPECT_NE(result->error.find("no logind session"), std::string::npos) << result->error;
    EXPECT_NE(result->error.find("ServiceUnknown"), std::string::npos) << result->error;
    qunsetenv("XDG_SESSION_ID");
}

TEST(BlueZAuthorization, AllowedWhileBlueZIsOnTheBus) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    BlueZAuthorization authorization(bus);
    QTest::qWait(100);
    EXPECT_EQ(authorization.current(), BluetoothAuthorization::denied);
    QDBusConnection bluez =
        QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("fake-bluez"));
    ASSERT_TRUE(bluez.registerService(QStringLiteral("org.bluez")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return authorization.current() == BluetoothAuthorization::allowedAlways; }, 5000));
    ASSERT_TRUE(bluez.unregisterService(QStringLiteral("org.bluez")));  // BlueZ stopped
    EXPECT_TRUE(QTest::qWaitFor([&] { return authorization.current() == BluetoothAuthorization::denied; }, 5000));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-bluez"));
}
}  // namespace

#include "LockLinuxDesktopTests.moc"
